// Puts the learning-path card on the home page (shown there when the version offers it).
import { homeExtras } from './homeExtras';
import PathCard from './PathCard.vue';

homeExtras.path = PathCard;

// Cards that later features add to the home page (the learning path).
import { shallowReactive, type Component } from 'vue';

export const homeExtras = shallowReactive<{ path: Component | null }>({ path: null });

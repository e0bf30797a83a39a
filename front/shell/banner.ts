// The slot under the header where the update banner shows when an update is offered.
import { shallowRef, type Component } from 'vue';

export const headerBanner = shallowRef<Component | null>(null);

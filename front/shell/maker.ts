// The maker's web site, opened in the system browser (a new tab outside the host).
import { openExternal } from '@core/external';

export const makerSite = 'https://meltrova.be';
export const makerName = 'Meltrova';

export function openMakerSite(): void {
  openExternal(makerSite).catch((error) => console.error('[kalemba] ouverture du site impossible', error));
}

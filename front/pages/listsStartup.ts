// The learner's lists are read and repaired at start, so that they are offered as themes in
// the games even in a copy whose lists pages are not available yet.
import { useLists } from '@core/lists';

try {
  useLists();
} catch (error) {
  console.error('[kalemba] listes personnelles illisibles', error);
}

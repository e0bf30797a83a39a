// The two services behind the settings page that run for the whole life of the front end,
// started with the shell: the daily reminder's check, and the update check with its banner
// under the header.
import UpdateBanner from '@services/UpdateBanner.vue';
import { useReminder } from '@services/reminder';
import { useUpdates } from '@services/updates';
import { headerBanner } from '@shell/banner';
import { onLifetimeStart } from '@shell/lifetime';

onLifetimeStart(() => useReminder().start());
onLifetimeStart(() => {
  useUpdates();
  headerBanner.value = UpdateBanner;
});

// Start-up of the front end: fonts and identity, the content (a malformed theme text stops
// here with the 500 page), the router with its guard, and the root.
import '@fontsource/inter/latin-400.css';
import '@fontsource/inter/latin-500.css';
import '@fontsource/inter/latin-600.css';
import '@fontsource/inter/latin-700.css';
import '@fontsource/inter/latin-ext-400.css';
import '@fontsource/inter/latin-ext-600.css';
import '@fontsource/syne/latin-700.css';
import '@fontsource/syne/latin-800.css';
import '@fontsource/syne/latin-ext-700.css';
import '@fontsource/syne/latin-ext-800.css';
import './shell/theme.css';
import { createApp } from 'vue';
import { useContent } from '@core/catalogueStore';
import { useSettings } from '@core/settings';
import App from './App.vue';
import { reportFatal } from './shell/fatal';
import { createAppRouter } from './shell/router';
import './pages/settingsServices';
import './pages/listsStartup';
import './pages/pathCardSetup';
import { useSpeechOutput } from '@services/speechOutput';
import { installVoiceRetry } from '@services/voiceRetry';
import { onLifetimeStart } from './shell/lifetime';

// The voice packs of the learner's two languages install by themselves from the start.
onLifetimeStart(() => useSpeechOutput());

const app = createApp(App);
app.config.errorHandler = (error) => reportFatal(error);
window.addEventListener('unhandledrejection', (event) => {
  console.error('[kalemba] promesse rejetée', event.reason);
});

try {
  useSettings(); // read and repaired before anything is shown
  useContent();
} catch (error) {
  reportFatal(error);
}
const router = createAppRouter();
installVoiceRetry(router);
app.use(router);
app.mount('#app');

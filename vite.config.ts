import { fileURLToPath, URL } from 'node:url';
import vue from '@vitejs/plugin-vue';
import { defineConfig } from 'vite';

// The application version drives the release plan. Tests may build the front end for a
// later version (KALEMBA_APP_VERSION=1.11.0) to reach features that 1.0.0 does not offer.
const appVersion = process.env.KALEMBA_APP_VERSION ?? '1.0.0';

export default defineConfig({
  root: fileURLToPath(new URL('./front', import.meta.url)),
  base: './',
  // Pictures served at the root: the mascot in its three forms (also the page icon).
  publicDir: fileURLToPath(new URL('./content/images', import.meta.url)),
  plugins: [vue()],
  define: { __APP_VERSION__: JSON.stringify(appVersion) },
  resolve: {
    alias: {
      '@core': fileURLToPath(new URL('./front/core', import.meta.url)),
      '@services': fileURLToPath(new URL('./front/services', import.meta.url)),
      '@shell': fileURLToPath(new URL('./front/shell', import.meta.url)),
      '@pages': fileURLToPath(new URL('./front/pages', import.meta.url)),
      '@games': fileURLToPath(new URL('./front/games', import.meta.url)),
      '@content': fileURLToPath(new URL('./content', import.meta.url)),
    },
  },
  build: {
    outDir: process.env.KALEMBA_OUT_DIR ?? 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 2000,
    target: 'es2022',
    // The bundler's warning about slow plugins measures the machine's load, not the build: the
    // test command runs builds side by side with other work.
    rolldownOptions: { checks: { bundlerTimings: false } },
  },
  server: { fs: { allow: ['..'] } },
});

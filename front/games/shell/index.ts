// The pieces every game page is built from; import them from here.
//
//   <GameShell :title :icon :themes :theme [:unit] [:progress] :finished :correct :total :xp
//              @choose="id => ..." @replay="deal">
//     <template #banner>…</template>   optional, between the header and the picker
//     …the game…                        shown while the session plays
//     <template #extra>…</template>    optional, under the summary buttons
//   </GameShell>
//
//   const session = useGameSession('traduction')   start() / answer(id | null, right) / finish()
//   useDeals(deal, [() => theme.value])             deals now and on theme or language change
//   useGameKeys(event => …)                         window-wide shortcuts for the page's life
//   const timers = useGameTimers()                  one-shot timers cancelled on leaving
//   useSoundEffects().play('flip')                  the other sounds come from the session
//   AnswerButton, ListenButton, FeedbackPanel, FlipCard, KeyCap: the shared feedback effects;
//   NoVoiceNotice: the notice shown when no voice can read the target language.
export { default as GameShell } from './GameShell.vue';
export { default as ThemePicker } from './ThemePicker.vue';
export { default as GameSummary } from './GameSummary.vue';
export { default as AnswerButton } from './AnswerButton.vue';
export { default as ListenButton } from './ListenButton.vue';
export { default as FeedbackPanel } from './FeedbackPanel.vue';
export { default as FlipCard } from './FlipCard.vue';
export { default as KeyCap } from './KeyCap.vue';
export { default as NoVoiceNotice } from './NoVoiceNotice.vue';
export { useGameSession, createGameSession, type GameSession } from './gameSession';
export { useSoundEffects, createSoundEffects, soundTable, type SoundName, type SoundEffects } from './soundEffects';
export { useDeals, useGameKeys, useGameTimers, type GameTimers } from './gamePage';
export { summaryPercent, summaryHeadingKey } from './summary';
export { groupThemes, type ThemeEntry, type PickerUnit } from './themeEntries';
export type { AnswerState } from './answerState';

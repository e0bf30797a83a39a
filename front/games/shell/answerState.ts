// The feedback state of an answer button (AnswerButton).
export type AnswerState = 'idle' | 'selected' | 'right' | 'wrong' | 'faded';

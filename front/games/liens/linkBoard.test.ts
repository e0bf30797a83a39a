import { describe, expect, it } from 'vitest';
import { clickItem, segmentBetween, type BoardState, type ClickOutcome, type Side } from './linkBoard';

const idle: BoardState = { matched: ['done'], selection: null, flashing: false };

describe('a click in the links game', () => {
  it.each<[string, BoardState, Side, string, ClickOutcome]>([
    ['first click selects', idle, 'left', 'a', { kind: 'select', selection: { side: 'left', id: 'a' } }],
    ['a click in the same column moves the selection', { ...idle, selection: { side: 'left', id: 'a' } }, 'left', 'b', { kind: 'select', selection: { side: 'left', id: 'b' } }],
    ['left then its translation is a match', { ...idle, selection: { side: 'left', id: 'a' } }, 'right', 'a', { kind: 'match', id: 'a' }],
    ['right then its word is a match', { ...idle, selection: { side: 'right', id: 'a' } }, 'left', 'a', { kind: 'match', id: 'a' }],
    ['right then another word is a miss of that word', { ...idle, selection: { side: 'right', id: 'a' } }, 'left', 'b', { kind: 'miss', left: 'b', right: 'a' }],
    ['a matched word is ignored', { ...idle, selection: { side: 'right', id: 'a' } }, 'left', 'done', { kind: 'ignored' }],
    ['every click is ignored during the wrong flash', { ...idle, flashing: true }, 'left', 'a', { kind: 'ignored' }],
  ])('%s', (_, state, side, id, outcome) => {
    expect(clickItem(state, side, id)).toEqual(outcome);
  });
});

it('runs a line from the middle of the right edge of the left button to the middle of the left edge of the right one', () => {
  const area = { left: 100, top: 50, right: 900, height: 500 };
  expect(
    segmentBetween(area, { left: 120, top: 90, right: 400, height: 40 }, { left: 520, top: 250, right: 800, height: 60 }),
  ).toEqual({ x1: 300, y1: 60, x2: 420, y2: 230 });
});

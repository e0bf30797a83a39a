// The rules of a click in the links game, and where a line between two matched buttons runs.

export type Side = 'left' | 'right';

export interface Selection {
  side: Side;
  id: string;
}

export interface BoardState {
  matched: readonly string[];
  selection: Selection | null;
  /** A wrong pair is being shown in error. */
  flashing: boolean;
}

export type ClickOutcome =
  | { kind: 'ignored' }
  /** Nothing selected yet, or a selection moved within its column: not an attempt. */
  | { kind: 'select'; selection: Selection }
  | { kind: 'match'; id: string }
  | { kind: 'miss'; left: string; right: string };

export function clickItem(state: BoardState, side: Side, id: string): ClickOutcome {
  if (state.flashing || state.matched.includes(id)) return { kind: 'ignored' };
  const selection = state.selection;
  if (!selection || selection.side === side) return { kind: 'select', selection: { side, id } };
  const left = side === 'left' ? id : selection.id;
  const right = side === 'left' ? selection.id : id;
  return left === right ? { kind: 'match', id } : { kind: 'miss', left, right };
}

export interface Segment {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

type Box = Pick<DOMRect, 'left' | 'top' | 'right' | 'height'>;

/** From the middle of the left button's right edge to the middle of the right button's left edge, in the area's coordinates. */
export function segmentBetween(area: Box, left: Box, right: Box): Segment {
  return {
    x1: left.right - area.left,
    y1: left.top + left.height / 2 - area.top,
    x2: right.left - area.left,
    y2: right.top + right.height / 2 - area.top,
  };
}

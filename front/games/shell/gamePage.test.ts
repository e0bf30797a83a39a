// Which keys a focused element keeps from the games' window-wide shortcuts.
import { describe, expect, it } from 'vitest';
import { focusedControlOwns } from './gamePage';

function element(html: string): HTMLElement {
  const box = document.createElement('div');
  box.innerHTML = html;
  return box.firstElementChild as HTMLElement;
}

describe('focusedControlOwns', () => {
  const cases: Array<[string, string, boolean]> = [
    ['<button>Je le savais</button>', 'Enter', true],
    ['<button>Je le savais</button>', ' ', true],
    ['<button>Je le savais</button>', 'ArrowRight', false],
    ['<button>Je le savais</button>', '1', false],
    ['<a href="#/">Accueil</a>', 'Enter', true],
    ['<a>no address</a>', 'Enter', false],
    ['<select><option>a</option></select>', 'ArrowDown', true],
    ['<button role="option">Bases</button>', 'ArrowDown', true],
    ['<input type="checkbox">', ' ', true],
    ['<input type="checkbox">', 'ArrowLeft', false],
    ['<input type="range">', 'ArrowLeft', true],
    // Text fields hand Enter to the game: answers are typed and confirmed there.
    ['<input type="text">', 'Enter', false],
    ['<input>', 'Enter', false],
    ['<textarea></textarea>', 'Enter', false],
    // The flash card is a focusable group, not a control: Space and Enter turn it.
    ['<div role="group" tabindex="0">card</div>', ' ', false],
    ['<section tabindex="-1">question</section>', 'Enter', false],
    // A control that leaves Enter to its game keeps Space.
    ['<button data-game-keys="Enter">tile</button>', 'Enter', false],
    ['<button data-game-keys="Enter">tile</button>', ' ', true],
  ];
  it.each(cases)('%s with %j → %s', (html, key, owned) => {
    expect(focusedControlOwns(element(html), key)).toBe(owned);
  });

  it('leaves keys aimed at the window or the document to the game', () => {
    expect(focusedControlOwns(window, 'Enter')).toBe(false);
    expect(focusedControlOwns(null, ' ')).toBe(false);
  });
});

// Draws Kalemba's hedgehog mascot as SVG.
// Usage: node tools/mascot/mascot.mjs OUTDIR
// Writes OUTDIR/mascot.svg (the hedgehog alone), OUTDIR/logo.svg (with its speech bubble)
// and OUTDIR/frame-NN.svg (the looping animation of the bubble version).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const W = 512;
const FRAMES = 16;

// Palette: warm quills, cream face, the app's blue-violet accent.
const C = {
  line: '#2b160d', // dark outline inside the silhouette
  rim: '#a5b4fc', // light rim around the silhouette so it reads on the dark navy page
  quillDeep: '#5e2f18',
  quillMid: '#9a5630',
  quillTip: '#f0cf9c',
  quillFrontMid: '#b06a3a',
  quillFrontTip: '#f7dcad',
  fur: '#e3ab78',
  furShade: '#c98d5c',
  face: '#fde8c9',
  muzzle: '#fff6e8',
  belly: '#fdebd2',
  ear: '#eab487',
  earIn: '#f5a3a6',
  blush: '#fb7185',
  eye: '#17112b',
  nose: '#2b1a1c',
  blue: '#3b82f6',
  violet: '#8b5cf6',
  bubble: '#ffffff',
};

const f = (n) => (Math.round(n * 100) / 100).toString();
const rad = (deg) => (deg * Math.PI) / 180;

// Point on an ellipse at angle a (degrees, 0 = right, 90 = up).
function onEllipse(cx, cy, rx, ry, a, k = 1) {
  return [cx + rx * k * Math.cos(rad(a)), cy - ry * k * Math.sin(rad(a))];
}

// A fan of rounded quills around an ellipse, from angle a0 to a1 (degrees, counter-clockwise),
// closed underneath by a curve through (closeX, closeY).
function quills({ cx, cy, rx, ry, a0, a1, n, tip, valley = 0.97, width = 0.5, sweep = 0, close }) {
  const step = (a1 - a0) / n;
  const parts = [];
  const start = onEllipse(cx, cy, rx, ry, a0, valley);
  parts.push(`M${f(start[0])},${f(start[1])}`);
  for (let i = 0; i < n; i++) {
    const mid = a0 + step * (i + 0.5);
    const t = typeof tip === 'function' ? tip(mid, i) : tip;
    // quills away from the crown lean outwards and down, as if combed back
    const lean = ((mid - 90) / 90) * sweep * step;
    const left = onEllipse(cx, cy, rx, ry, mid - step * width * 0.5 + lean * 0.3, 1.02);
    const tipL = onEllipse(cx, cy, rx, ry, mid + lean - step * 0.06, t);
    const tipC = onEllipse(cx, cy, rx, ry, mid + lean, t + 0.03);
    const tipR = onEllipse(cx, cy, rx, ry, mid + lean + step * 0.06, t);
    const right = onEllipse(cx, cy, rx, ry, mid + step * width * 0.5 + lean * 0.3, 1.02);
    const end = onEllipse(cx, cy, rx, ry, a0 + step * (i + 1), valley);
    parts.push(
      `Q${f(left[0])},${f(left[1])} ${f(tipL[0])},${f(tipL[1])}`,
      `Q${f(tipC[0])},${f(tipC[1])} ${f(tipR[0])},${f(tipR[1])}`,
      `Q${f(right[0])},${f(right[1])} ${f(end[0])},${f(end[1])}`,
    );
  }
  if (close) parts.push(`Q${f(close[0])},${f(close[1])} ${f(start[0])},${f(start[1])}`);
  parts.push('Z');
  return parts.join(' ');
}

// A light stroke along the middle of every quill of a fan made by quills().
function shafts({ cx, cy, rx, ry, a0, a1, n, tip, sweep = 0 }, from = 0.9, to = 0.08) {
  const step = (a1 - a0) / n;
  let d = '';
  for (let i = 0; i < n; i++) {
    const mid = a0 + step * (i + 0.5);
    const lean = ((mid - 90) / 90) * sweep * step;
    const a = onEllipse(cx, cy, rx, ry, mid + lean * 0.2, from);
    const b = onEllipse(cx, cy, rx, ry, mid + lean * 0.85, tip - to);
    d += `M${f(a[0])},${f(a[1])} L${f(b[0])},${f(b[1])} `;
  }
  return d.trim();
}

function defs() {
  return `
  <defs>
    <radialGradient id="qBack" cx="0" cy="0" r="1" gradientUnits="userSpaceOnUse"
      gradientTransform="translate(${BACK.cx} ${BACK.cy}) scale(${BACK.rx * 1.2} ${BACK.ry * 1.2})">
      <stop offset="0.62" stop-color="${C.quillDeep}"/>
      <stop offset="0.86" stop-color="${C.quillMid}"/>
      <stop offset="0.97" stop-color="${C.quillTip}"/>
    </radialGradient>
    <radialGradient id="qFront" cx="0" cy="0" r="1" gradientUnits="userSpaceOnUse"
      gradientTransform="translate(${FRONT.cx} ${FRONT.cy}) scale(${FRONT.rx * 1.2} ${FRONT.ry * 1.2})">
      <stop offset="0.7" stop-color="${C.quillDeep}"/>
      <stop offset="0.88" stop-color="${C.quillFrontMid}"/>
      <stop offset="0.98" stop-color="${C.quillFrontTip}"/>
    </radialGradient>
    <linearGradient id="accent" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="${C.blue}"/>
      <stop offset="1" stop-color="${C.violet}"/>
    </linearGradient>
    <linearGradient id="iris" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0.45" stop-color="${C.eye}"/>
      <stop offset="1" stop-color="#4f46e5"/>
    </linearGradient>
    <radialGradient id="faceShade" cx="0.5" cy="0.35" r="0.7">
      <stop offset="0.7" stop-color="${C.face}"/>
      <stop offset="1" stop-color="#f3d2a8"/>
    </radialGradient>
  </defs>`;
}

// Silhouette pieces shared by the rim, the outline and the fill passes.
const BACK = { cx: 256, cy: 282, rx: 178, ry: 190 };
const FRONT = { cx: 256, cy: 268, rx: 150, ry: 142 };
const BACK_FAN = { ...BACK, a0: -52, a1: 232, n: 19, tip: 1.2, width: 0.62, sweep: 0.9 };
const FRONT_FAN = { ...FRONT, a0: -8, a1: 188, n: 14, tip: 1.19, valley: 0.95, width: 0.62, sweep: 0.8 };
const SHAPES = {
  back: quills({ ...BACK_FAN, close: [256, 470] }),
  backShafts: shafts(BACK_FAN),
  front: quills({ ...FRONT_FAN, close: [256, 380] }),
  frontShafts: shafts(FRONT_FAN, 0.92, 0.1),
  body: 'M146,392 C146,318 366,318 366,392 C366,452 318,482 256,482 C194,482 146,452 146,392 Z',
  feet: 'M166,470 a40,23 0 1,0 80,0 a40,23 0 1,0 -80,0 Z M266,470 a40,23 0 1,0 80,0 a40,23 0 1,0 -80,0 Z',
  ears: 'M128,200 a25,25 0 1,0 50,0 a25,25 0 1,0 -50,0 Z M334,200 a25,25 0 1,0 50,0 a25,25 0 1,0 -50,0 Z',
  face: 'M256,168 C340,168 392,214 392,266 C392,314 304,356 256,358 C208,356 120,314 120,266 C120,214 172,168 256,168 Z',
};

// An arm from the shoulder (sx, sy), angle in degrees (0 = straight down, positive = outwards,
// away from the body), as a capsule ending in a round paw. side: -1 left arm, 1 right arm.
// pass: 'rim' draws only the light rim around it, 'arm' the outlined arm itself.
function arm(sx, sy, angle, len, side, pass = 'arm', rimW = 0) {
  const capsule = `M-19,0 L-19,${len} A19,19 0 0,0 19,${len} L19,0 A19,19 0 0,0 -19,0 Z`;
  const pawShape = `<ellipse cx="0" cy="${len + 2}" rx="25" ry="24"/>`;
  const open = `<g transform="translate(${f(sx)},${f(sy)}) rotate(${f(-angle * side)})">`;
  if (pass === 'rim') {
    return `${open}<g fill="${C.rim}" stroke="${C.rim}" stroke-width="${16 + rimW * 2}" stroke-linejoin="round">
      <path d="${capsule}"/>${pawShape}</g></g>`;
  }
  return `${open}
    <g fill="${C.line}" stroke="${C.line}" stroke-width="16" stroke-linejoin="round"><path d="${capsule}"/>${pawShape}</g>
    <g fill="${C.fur}"><path d="${capsule}"/>${pawShape}</g>
    <path d="M-9,${len + 14} l0,-6 M0,${len + 16} l0,-6 M9,${len + 14} l0,-6" stroke="${C.furShade}" stroke-width="5" stroke-linecap="round" fill="none"/>
  </g>`;
}

// The hedgehog. o: { blink: 0..1 (1 = closed), wave: swing of the raised right arm in degrees,
// or null for both arms down }.
function hedgehog(o = {}) {
  const { blink = 0, wave = null } = o;
  const rimW = 7;
  const lineW = 11;
  const silhouette = (fill, stroke, sw) => `
    <g fill="${fill}" stroke="${stroke}" stroke-width="${sw}" stroke-linejoin="round">
      <path d="${SHAPES.back}"/>
      <path d="${SHAPES.body}"/>
      <path d="${SHAPES.feet}"/>
    </g>`;

  const eye = (x) => {
    const y = 268;
    if (blink >= 0.99) {
      // closed: a happy arc
      return `<path d="M${x - 21},${y + 2} Q${x},${y - 16} ${x + 21},${y + 2}" fill="none" stroke="${C.eye}" stroke-width="9" stroke-linecap="round"/>`;
    }
    const ry = 28 * (1 - blink * 0.85);
    return `<g>
      <ellipse cx="${x}" cy="${f(y)}" rx="22" ry="${f(ry)}" fill="url(#iris)"/>
      ${blink < 0.4 ? `<circle cx="${x - 7}" cy="${f(y - ry * 0.38)}" r="8.5" fill="#fff"/>
      <circle cx="${x + 8}" cy="${f(y + ry * 0.4)}" r="4" fill="#fff" opacity="0.85"/>` : ''}
    </g>`;
  };

  const restingArmL = arm(170, 372, 28, 46, -1);
  const restingArmR = wave === null ? arm(342, 372, 28, 46, 1) : '';
  const wavingArm = wave === null ? '' : arm(350, 368, 150 + wave, 70, 1);
  const wavingArmRim = wave === null ? '' : arm(350, 368, 150 + wave, 70, 1, 'rim', rimW);

  const scarf = `
    <g stroke="${C.line}" stroke-width="${lineW * 0.8}" stroke-linejoin="round">
      <path d="M322,380 C328,404 324,428 314,448 L342,456 C350,432 350,406 342,382 Z" fill="${C.violet}"/>
      <path d="M340,376 C358,392 372,410 382,432 L356,444 C350,422 342,404 330,390 Z" fill="url(#accent)"/>
      <path d="M150,334 C200,372 312,372 362,334 C372,346 376,360 372,372 C316,410 196,410 140,372 C136,358 140,344 150,334 Z" fill="url(#accent)"/>
    </g>
    <path d="M168,364 C214,388 300,388 346,364" fill="none" stroke="#ffffff" stroke-opacity="0.28" stroke-width="6" stroke-linecap="round"/>
    <ellipse cx="334" cy="380" rx="17" ry="14" transform="rotate(-20 334 380)" fill="${C.violet}" stroke="${C.line}" stroke-width="${lineW * 0.8}"/>`;

  const head = `
    <g>
      <path d="${SHAPES.front}" fill="url(#qFront)" stroke="${C.line}" stroke-width="${lineW * 0.7}" stroke-linejoin="round"/>
      <path d="${SHAPES.frontShafts}" fill="none" stroke="${C.quillFrontTip}" stroke-opacity="0.5" stroke-width="5" stroke-linecap="round"/>
      <g stroke="${C.line}" stroke-width="${lineW}" stroke-linejoin="round">
        <path d="${SHAPES.ears}" fill="${C.ear}"/>
        <path d="${SHAPES.face}" fill="url(#faceShade)"/>
      </g>
      <circle cx="153" cy="198" r="12" fill="${C.earIn}"/>
      <circle cx="359" cy="198" r="12" fill="${C.earIn}"/>
      <path d="${SHAPES.face}" fill="url(#faceShade)"/>
      <!-- fringe of quills over the forehead -->
      <path d="M170,190 C190,160 322,160 342,190 C330,196 318,200 306,214 C298,202 288,196 278,194 C272,210 264,220 256,232 C248,220 240,210 234,194 C224,196 214,202 206,214 C194,200 182,196 170,190 Z"
        fill="${C.quillFrontMid}" stroke="${C.line}" stroke-width="${lineW * 0.7}" stroke-linejoin="round"/>
      <ellipse cx="172" cy="306" rx="24" ry="14" fill="${C.blush}" opacity="0.5"/>
      <ellipse cx="340" cy="306" rx="24" ry="14" fill="${C.blush}" opacity="0.5"/>
      ${eye(206)}
      ${eye(306)}
      <ellipse cx="256" cy="314" rx="36" ry="26" fill="${C.muzzle}"/>
      <ellipse cx="256" cy="302" rx="20" ry="14" fill="${C.nose}"/>
      <ellipse cx="249" cy="297" rx="7" ry="4" fill="#fff" opacity="0.75"/>
      <path d="M240,324 Q248,334 256,324 Q264,334 272,324" fill="none" stroke="${C.nose}" stroke-width="6" stroke-linecap="round" stroke-linejoin="round"/>
      <path d="M256,315 L256,324" stroke="${C.nose}" stroke-width="6" stroke-linecap="round"/>
    </g>`;

  return `
  <g>
    ${silhouette(C.rim, C.rim, rimW * 2 + lineW * 2)}
    ${wavingArmRim}
    ${silhouette(C.line, C.line, lineW * 2)}
    <path d="${SHAPES.back}" fill="url(#qBack)"/>
    <path d="${SHAPES.backShafts}" fill="none" stroke="${C.quillTip}" stroke-opacity="0.45" stroke-width="5" stroke-linecap="round"/>
    <g stroke="${C.line}" stroke-width="${lineW}" stroke-linejoin="round">
      <path d="${SHAPES.body}" fill="${C.fur}"/>
    </g>
    <ellipse cx="256" cy="420" rx="76" ry="52" fill="${C.belly}"/>
    <path d="${SHAPES.feet}" fill="${C.fur}"/>
    <g fill="${C.furShade}">
      <circle cx="192" cy="476" r="5"/><circle cx="206" cy="481" r="5"/><circle cx="220" cy="476" r="5"/>
      <circle cx="292" cy="476" r="5"/><circle cx="306" cy="481" r="5"/><circle cx="320" cy="476" r="5"/>
    </g>
    ${restingArmL}
    ${restingArmR}
    ${scarf}
    ${head}
    ${wavingArm}
  </g>`;
}

function svg(body, extraDefs = '') {
  return `<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${W}" viewBox="0 0 ${W} ${W}">
${defs()}${extraDefs}
${body}
</svg>
`;
}

// Speech bubble, above right of the head. content: 'Aa' or { dots: [y0, y1, y2] };
// pop: scale of the content.
function bubble(content, pop = 1) {
  const cx = 403;
  const cy = 108;
  const shape =
    'M316,50 C316,32 330,22 348,22 L458,22 C476,22 490,32 490,50 L490,162 C490,180 476,190 458,190 L376,190 L330,226 L342,190 C326,190 316,180 316,162 Z';
  let inner;
  if (content === 'Aa') {
    inner = `<g transform="scale(0.92)" fill="none" stroke="url(#ink)" stroke-width="17" stroke-linecap="round" stroke-linejoin="round">
      <path d="M-62,42 L-28,-44 L6,42 M-50,14 L-6,14"/>
      <circle cx="42" cy="16" r="25"/>
      <path d="M67,-10 L67,42"/>
    </g>`;
  } else {
    inner = content.dots
      .map((dy, i) => `<circle cx="${(i - 1) * 44}" cy="${f(dy)}" r="15" fill="url(#ink)"/>`)
      .join('');
  }
  return `
  <g>
    <path d="${shape}" fill="${C.rim}" stroke="${C.rim}" stroke-width="32" stroke-linejoin="round"/>
    <path d="${shape}" fill="${C.line}" stroke="${C.line}" stroke-width="20" stroke-linejoin="round"/>
    <path d="${shape}" fill="${C.bubble}"/>
    <path d="M334,54 C334,44 340,38 350,38" fill="none" stroke="#dbeafe" stroke-width="8" stroke-linecap="round"/>
    <g transform="translate(${cx} ${cy}) scale(${f(pop)})">${inner}</g>
  </g>`;
}

const inkDefs = `
  <defs>
    <linearGradient id="ink" x1="360" y1="80" x2="455" y2="140" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="${C.blue}"/>
      <stop offset="1" stop-color="${C.violet}"/>
    </linearGradient>
  </defs>`;

// The bubble versions: the hedgehog shrunk into the lower left, the bubble above right.
function withBubble(hog, bub) {
  return svg(`<g transform="translate(6 120) scale(0.76)">${hog}</g>${bub}`, inkDefs);
}

const out = process.argv[2];
if (!out) {
  console.error('usage: node mascot.mjs OUTDIR');
  process.exit(2);
}
mkdirSync(out, { recursive: true });

// alone, the hedgehog is shrunk a little so its rim stays inside the square
writeFileSync(join(out, 'mascot.svg'), svg(`<g transform="translate(10.24 -2) scale(0.96)">${hedgehog()}</g>`));
writeFileSync(join(out, 'logo.svg'), withBubble(hedgehog({ wave: 5 }), bubble('Aa')));

// The loop: the bubble "types" three bouncing dots, then "Aa" pops in; meanwhile the hedgehog
// waves twice and blinks once. Everything that moves stays inside the opaque parts of the
// picture (the paw over the quills, the letters inside the bubble): a GIF cannot turn a pixel
// back to transparent without redrawing the whole frame, so this keeps every frame after the
// first down to the small rectangle that changed.
for (let i = 0; i < FRAMES; i++) {
  const t = i / FRAMES;
  const wave = 5 + 17 * Math.sin(2 * Math.PI * 2 * t);
  const blink = { 11: 0.6, 12: 1, 13: 0.5 }[i] ?? 0;
  let content;
  let pop = 1;
  if (i < 6) {
    const dots = [0, 1, 2].map((k) => -12 * Math.max(0, Math.sin(Math.PI * ((i - k) / 3))));
    content = { dots };
  } else {
    content = 'Aa';
    pop = { 6: 0.55, 7: 1.07, 8: 0.98 }[i] ?? 1;
  }
  const name = `frame-${String(i).padStart(2, '0')}.svg`;
  writeFileSync(join(out, name), withBubble(hedgehog({ wave, blink }), bubble(content, pop)));
}

// What a window manager does when the learner clicks a window's close button: a
// WM_DELETE_WINDOW client message to the window, spoken over the X protocol (the test display
// has no window manager and no tool that sends one).
import { spawnSync } from 'node:child_process';
import { connect } from 'node:net';

/** The id of the viewable window of the display named exactly `title`. */
function windowNamed(title) {
  const tree = spawnSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8', env: process.env }).stdout;
  for (const line of tree.split('\n')) {
    const m = /^\s*(0x[0-9a-f]+) "(.*)":/.exec(line);
    if (!m || m[2] !== title) continue;
    const info = spawnSync('xwininfo', ['-id', m[1]], { encoding: 'utf8', env: process.env }).stdout;
    if (/Map State: IsViewable/.test(info)) return Number.parseInt(m[1], 16);
  }
  throw new Error(`no window named ${title}`);
}

/** A connection that answers each request's reply (32 bytes, or the setup's) in order. */
function open(display) {
  const socket = connect(`/tmp/.X11-unix/X${display.replace(/^:/, '').split('.')[0]}`);
  let buffer = Buffer.alloc(0);
  const waiting = [];
  const pump = () => {
    while (waiting.length) {
      const need = waiting[0].size(buffer);
      if (need === null || buffer.length < need) return;
      const chunk = buffer.subarray(0, need);
      buffer = buffer.subarray(need);
      waiting.shift().resolve(Buffer.from(chunk));
    }
  };
  socket.on('data', (data) => { buffer = Buffer.concat([buffer, data]); pump(); });
  const expect = (size) => new Promise((resolve, reject) => { waiting.push({ size, resolve }); socket.once('error', reject); pump(); });
  return { socket, expect };
}

function pad(n) { return (4 - (n % 4)) % 4; }

/** Sends WM_DELETE_WINDOW to the window named `title`, as a close button does. */
export async function closeLikeTheCloseButton(title) {
  const target = windowNamed(title);
  const { socket, expect } = open(process.env.DISPLAY);
  try {
    const setup = Buffer.alloc(12);
    setup.write('l', 0, 'latin1');
    setup.writeUInt16LE(11, 2);
    socket.write(setup);
    const reply = await expect((b) => (b.length < 8 ? null : 8 + b.readUInt16LE(6) * 4));
    if (reply[0] !== 1) throw new Error('the X server refused the connection');

    const atoms = [];
    for (const name of ['WM_PROTOCOLS', 'WM_DELETE_WINDOW']) {
      const request = Buffer.alloc(8 + name.length + pad(name.length));
      request.writeUInt8(16, 0); // InternAtom
      request.writeUInt16LE(request.length / 4, 2);
      request.writeUInt16LE(name.length, 4);
      request.write(name, 8, 'latin1');
      socket.write(request);
      const answer = await expect(() => 32);
      if (answer[0] !== 1) throw new Error(`InternAtom ${name} failed`);
      atoms.push(answer.readUInt32LE(8));
    }

    const send = Buffer.alloc(44);
    send.writeUInt8(25, 0); // SendEvent, to the client that made the window
    send.writeUInt16LE(11, 2);
    send.writeUInt32LE(target, 4);
    send.writeUInt32LE(0, 8);
    send.writeUInt8(33, 12); // ClientMessage
    send.writeUInt8(32, 13);
    send.writeUInt32LE(target, 16);
    send.writeUInt32LE(atoms[0], 20);
    send.writeUInt32LE(atoms[1], 24);
    socket.write(send);
    const sync = Buffer.alloc(4);
    sync.writeUInt8(43, 0); // GetInputFocus: its reply says the event went out
    sync.writeUInt16LE(1, 2);
    socket.write(sync);
    const done = await expect(() => 32);
    if (done[0] !== 1) throw new Error('the X server refused the close message');
  } finally {
    socket.destroy();
  }
}

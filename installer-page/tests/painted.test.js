import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PAINT_WAIT_LIMIT_MS, whenPainted } from '../src/painted.js';

// A document with no images and settled fonts; animation frames run only when the test says.
function fakeDocument() {
  return { images: [], documentElement: { offsetHeight: 0 }, fonts: { ready: Promise.resolve() } };
}

describe('whenPainted', () => {
  let frames;
  beforeEach(() => {
    vi.useFakeTimers();
    frames = [];
    vi.stubGlobal('requestAnimationFrame', (fn) => frames.push(fn));
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });
  const runFrame = async () => {
    const due = frames.splice(0);
    due.forEach((fn) => fn(0));
    await vi.advanceTimersByTimeAsync(0);
  };

  it('resolves after the second animation frame, not the first', async () => {
    let done = false;
    whenPainted(fakeDocument()).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(0);
    await runFrame();
    expect(done).toBe(false);
    await runFrame();
    expect(done).toBe(true);
  });

  it('resolves at the limit when the engine gives a hidden window no frames', async () => {
    let done = false;
    whenPainted(fakeDocument()).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(PAINT_WAIT_LIMIT_MS - 1);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
  });

  it('resolves at the limit when the fonts never settle', async () => {
    const doc = { ...fakeDocument(), fonts: { ready: new Promise(() => {}) } };
    let done = false;
    whenPainted(doc).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(PAINT_WAIT_LIMIT_MS);
    expect(done).toBe(true);
  });
});

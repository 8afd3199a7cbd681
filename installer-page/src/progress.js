// The animated percentage of a running job.
export const PROGRESS_MIN_MS = 1150;
export const PROGRESS_FLOOR = 12;
export const PROGRESS_CAP = 94;
export const FOLLOW_FACTOR = 0.18;
export const FINISH_FACTOR = 0.22;
export const SNAP_GAP = 0.4;
export const FINISH_DELAY_MS = 220;

// The ease-out curve (0..100) at `elapsed` ms after the start of a run, and its progress c.
export function progressCurve(elapsed) {
  // A frame's timestamp may lie slightly before the start of the run (the frame began before
  // the press that started it was handled): such a frame counts as the start.
  const c = Math.min(Math.max(elapsed / PROGRESS_MIN_MS, 0), 1);
  return { c, curve: (1 - (1 - c) ** 3) * 100 };
}

// One frame: the new value from the previous one. Pure, so a run can be replayed frame by
// frame. `succeeded` is true once the job's successful "setup-done" has arrived.
export function progressStep(value, elapsed, targetPercent, succeeded) {
  const { c, curve } = progressCurve(elapsed);
  let next;
  if (succeeded) {
    next = value + (curve - value) * FINISH_FACTOR;
    if (c === 1 && 100 - next < SNAP_GAP) next = 100;
  } else {
    const goal = Math.min(Math.max(targetPercent, PROGRESS_FLOOR), curve, PROGRESS_CAP);
    next = value + (goal - value) * FOLLOW_FACTOR;
  }
  return { value: next, finished: succeeded && next >= 100 };
}

// The number shown: to the nearest whole number, halves upward.
export function percentText(displayPercent) {
  return `${Math.floor(displayPercent + 0.5)}%`;
}

// The width of the bar's fill, in percent of the track.
export function fillWidth(displayPercent) {
  return `${Math.min(Math.max(displayPercent, 0), 100)}%`;
}

// Runs the animation for one job screen until stopped. `read()` gives { targetPercent,
// succeeded } on every frame; `onValue` receives each new value; `onFinished` is called
// FINISH_DELAY_MS after the value reached 100. Returns the stop function.
export function startProgressRun({ read, onValue, onFinished, clock = globalThis }) {
  const start = clock.performance.now();
  let value = 0;
  let frame = null;
  let pause = null;
  const tick = (timestamp) => {
    frame = null;
    const { targetPercent, succeeded } = read();
    const step = progressStep(value, timestamp - start, targetPercent, succeeded);
    value = step.value;
    onValue(value);
    if (step.finished) {
      pause = clock.setTimeout(() => {
        pause = null;
        onFinished();
      }, FINISH_DELAY_MS);
    } else {
      frame = clock.requestAnimationFrame(tick);
    }
  };
  frame = clock.requestAnimationFrame(tick);
  return () => {
    if (frame !== null) clock.cancelAnimationFrame(frame);
    if (pause !== null) clock.clearTimeout(pause);
    frame = null;
    pause = null;
  };
}

// When what the page has committed is on the screen.

const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

// Some engines give a page in a hidden or covered window no animation frames at all; the
// window is then asked for after this long anyway, so that it is never left hidden for good.
export const PAINT_WAIT_LIMIT_MS = 2000;

// Resolves once the document as it stands is painted, with its images decoded and its fonts
// loaded: the first animation frame from now paints what is committed, the second one comes
// only after that frame has been drawn.
async function painted(doc) {
  await Promise.all([...doc.images].map((image) => image.decode().catch(() => {})));
  // Laying the document out now starts the loads of the fonts its text needs.
  void doc.documentElement.offsetHeight;
  if (doc.fonts) await doc.fonts.ready;
  await nextFrame();
  await nextFrame();
}

// The same, but never later than `limitMs`.
export function whenPainted(doc = document, limitMs = PAINT_WAIT_LIMIT_MS) {
  let timer;
  const limit = new Promise((resolve) => {
    timer = setTimeout(resolve, limitMs);
  });
  return Promise.race([painted(doc), limit]).finally(() => clearTimeout(timer));
}

// When what the page has committed is on the screen.

const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

// Resolves once the document as it stands is painted, with its images decoded and its fonts
// loaded: the first animation frame from now paints what is committed, the second one comes
// only after that frame has been drawn.
export async function whenPainted(doc = document) {
  await Promise.all([...doc.images].map((image) => image.decode().catch(() => {})));
  // Laying the document out now starts the loads of the fonts its text needs.
  void doc.documentElement.offsetHeight;
  if (doc.fonts) await doc.fonts.ready;
  await nextFrame();
  await nextFrame();
}

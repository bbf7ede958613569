// Answers once whether a module worker of this engine gets a WebGL context, which the face
// detector needs (WebKitGTK's workers have none by default).
const canvas = new OffscreenCanvas(1, 1);
self.postMessage(Boolean(canvas.getContext("webgl2") ?? canvas.getContext("webgl")));

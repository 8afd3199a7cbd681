// A small static server for the built page on 127.0.0.1, answering like the shell's asset
// protocol: query and fragment cut, percent-decoded path as the key, the same content types,
// status 500 "asset not found: {}" for anything missing.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
  '.ttf': 'application/font-sfnt',
};

export async function startServer(root) {
  const server = createServer(async (req, res) => {
    const raw = req.url.split(/[?#]/, 1)[0];
    let key;
    try {
      key = decodeURIComponent(raw);
    } catch {
      key = raw;
    }
    const file = path.join(root, path.normalize(key));
    if (!file.startsWith(root + path.sep)) {
      res.writeHead(500, { 'content-type': 'text/plain' }).end(`asset not found: ${key}`);
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(500, { 'content-type': 'text/plain' }).end(`asset not found: ${key}`);
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((r) => server.close(r)) };
}

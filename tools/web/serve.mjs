// Serves the built site on 127.0.0.1 and prints its address: node serve.mjs SITE [PORT]
// (PORT 0: any free port).
import { serve } from './static_server.mjs';

const [root = 'build-web/site', port = '8070'] = process.argv.slice(2);
try {
  const { url } = await serve(root, Number(port));
  console.log(`The intro is served at ${url} (Ctrl+C stops the server)`);
} catch (e) {
  console.error(`tools/web/serve.mjs: cannot serve ${root} on 127.0.0.1:${port}: ${e.message}`);
  process.exit(1);
}

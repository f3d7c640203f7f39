// Headless Chromium through playwright-core (npm ci at the project's root installs it), and a static
// file server for the page: what the page tests, the web benchmark and the screenshot tools need.
// The browser is Debian's chromium: playwright-core brings none of its own.

import { createReadStream, existsSync, mkdirSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import os from 'node:os';
import path from 'node:path';

let chromium;
try {
    ({ chromium } = await import('playwright-core'));
} catch {
    throw new Error('playwright-core is missing: run npm ci in the project\'s root folder (scripts/test.sh does)');
}

const MimeTypes = {
    '.html': 'text/html; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.webmanifest': 'application/manifest+json',
    '.wasm': 'application/wasm',
    '.png': 'image/png',
    '.jpg': 'image/jpeg',
};

// Serves `folder` on 127.0.0.1 at `port` (a free one by default); every requested path is kept in
// `requests`. close() stops it at once, open connections included, as a server that went away.
export async function serveFolder(folder, port = 0) {
    const requests = [];
    const server = createServer((request, response) => {
        requests.push(request.url);
        const relative = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
        const file = path.join(folder, relative.endsWith('/') ? `${relative}index.html` : relative);
        if (!file.startsWith(folder) || !existsSync(file) || !statSync(file).isFile()) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { 'Content-Type': MimeTypes[path.extname(file)] ?? 'application/octet-stream' });
        createReadStream(file).pipe(response);
    });
    await new Promise((resolve, reject) => server.once('error', reject).listen(port, '127.0.0.1', resolve));
    const origin = `http://127.0.0.1:${server.address().port}`;
    return {
        origin,
        requests,
        close: () => new Promise(resolve => {
            server.close(resolve);
            server.closeAllConnections();
        }),
    };
}

function findChromium() {
    for (const candidate of [process.env.CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser'])
        if (candidate && existsSync(candidate)) return candidate;
    throw new Error('Chromium not found: install Debian\'s chromium (scripts/install-deps.sh) or set CHROMIUM');
}

// One headless Chromium with a fresh profile of its own and one page of `width` x `height` CSS
// pixels. A profile rather than Playwright's usual incognito context: an incognito window can
// install no web app. The browser's home folder is a fresh one too, as installing a web app adds
// its menu entry, icons and file types there. Returns { context, page, cdp (a DevTools session on
// the page), close() }. `windowed: true` shows real windows on the X display of DISPLAY instead
// (web/tools/app_window_screenshot.mjs), sized by the window rather than `width` and `height`.
export async function launchBrowser({ width = 1600, height = 1000, windowed = false } = {}) {
    const work = mkdtempSync(path.join(os.tmpdir(), 'vexlo-chromium-'));
    const profile = path.join(work, 'profile');
    const home = path.join(work, 'home');
    mkdirSync(home);
    const environment = Object.fromEntries(Object.entries(process.env).filter(([name]) => !name.startsWith('XDG_')));
    let context;
    try {
        context = await chromium.launchPersistentContext(profile, {
            executablePath: findChromium(),
            env: { ...environment, HOME: home },
            headless: !windowed,
            // As root (CI) Chromium's sandbox cannot start; the rest keeps it from reaching the network.
            args: [...(windowed ? [] : ['--headless']), '--no-sandbox', '--disable-gpu', '--disable-quic',
                   '--no-first-run', '--disable-background-networking', '--disable-component-update',
                   '--disable-sync'],
            viewport: windowed ? null : { width, height },
            deviceScaleFactor: windowed ? undefined : 1,
        });
    } catch (error) {
        rmSync(work, { recursive: true, force: true });
        throw error;
    }
    const page = context.pages()[0] ?? await context.newPage();
    return {
        context,
        page,
        cdp: await context.newCDPSession(page),
        async close() {
            await context.close();
            rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
        },
    };
}

// The middle of the first element that `selector` matches, in the page's coordinates.
export function centreOf(page, selector) {
    return page.evaluate(selector => {
        const box = document.querySelector(selector).getBoundingClientRect();
        return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    }, selector);
}

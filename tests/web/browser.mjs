// Headless Chromium driven over the DevTools protocol on a pipe, and a static file server for the
// page: what the page tests and the web benchmark need, with nothing but Node and Debian's chromium.

import { spawn } from 'node:child_process';
import { createReadStream, existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import os from 'node:os';
import path from 'node:path';

const MimeTypes = {
    '.html': 'text/html; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm',
    '.png': 'image/png',
    '.jpg': 'image/jpeg',
};

// Serves `folder` on 127.0.0.1 at a free port; every requested path is kept in `requests`.
export async function serveFolder(folder) {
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
    await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
    const origin = `http://127.0.0.1:${server.address().port}`;
    return { origin, requests, close: () => new Promise(resolve => server.close(resolve)) };
}

function findChromium() {
    for (const candidate of [process.env.CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser'])
        if (candidate && existsSync(candidate)) return candidate;
    throw new Error('Chromium not found: install Debian\'s chromium (scripts/install-deps.sh) or set CHROMIUM');
}

// One Chromium with one page. send() calls a protocol method on the page (or on the browser with
// { browser: true }); waitFor() resolves on the next event of that name whose parameters pass the test.
export async function launchBrowser({ width = 1600, height = 1000 } = {}) {
    const profile = mkdtempSync(path.join(os.tmpdir(), 'vexlo-chromium-'));
    const child = spawn(findChromium(), [
        '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--no-default-browser-check',
        '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-extensions',
        '--disable-dev-shm-usage', '--mute-audio', '--password-store=basic', `--user-data-dir=${profile}`,
        `--window-size=${width},${height}`, '--remote-debugging-pipe', 'about:blank',
    ], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], detached: true }); // its own process group, helpers and all
    let stderr = '';
    child.stderr.on('data', chunk => { stderr = (stderr + chunk).slice(-4000); });

    let nextId = 1;
    const pending = new Map();
    const listeners = new Set();
    let buffered = '';
    const exited = new Promise(resolve => child.on('exit', code => {
        for (const { reject } of pending.values()) reject(new Error(`Chromium ended (${code}): ${stderr}`));
        resolve(code);
    }));
    child.stdio[4].on('data', chunk => {
        buffered += chunk.toString('utf8');
        for (let end = buffered.indexOf('\0'); end >= 0; end = buffered.indexOf('\0')) {
            const message = JSON.parse(buffered.slice(0, end));
            buffered = buffered.slice(end + 1);
            if (message.id !== undefined) {
                const call = pending.get(message.id);
                pending.delete(message.id);
                if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
                else call.resolve(message.result);
            } else {
                for (const listener of [...listeners]) listener(message);
            }
        }
    });

    function call(method, params = {}, sessionId) {
        const id = nextId++;
        const message = { id, method, params, ...(sessionId ? { sessionId } : {}) };
        child.stdio[3].write(`${JSON.stringify(message)}\0`);
        return new Promise((resolve, reject) => pending.set(id, { resolve, reject, method }));
    }

    const { targetId } = await call('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await call('Target.attachToTarget', { targetId, flatten: true });

    const browser = {
        send: (method, params, { browser: toBrowser = false } = {}) => call(method, params, toBrowser ? undefined : sessionId),
        on(method, handler) {
            const listener = message => message.method === method && handler(message.params);
            listeners.add(listener);
            return () => listeners.delete(listener);
        },
        waitFor(method, test = () => true, timeout = 20000) {
            return new Promise((resolve, reject) => {
                const timer = setTimeout(() => {
                    listeners.delete(listener);
                    reject(new Error(`no ${method} within ${timeout} ms`));
                }, timeout);
                const listener = message => {
                    if (message.method !== method || !test(message.params)) return;
                    clearTimeout(timer);
                    listeners.delete(listener);
                    resolve(message.params);
                };
                listeners.add(listener);
            });
        },
        // Runs an expression (awaited if it is a promise) in the page and returns its value.
        async evaluate(expression) {
            const { result, exceptionDetails } = await call('Runtime.evaluate',
                { expression, awaitPromise: true, returnByValue: true }, sessionId);
            if (exceptionDetails)
                throw new Error(`${expression}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
            return result.value;
        },
        // Polls an expression until it is truthy; errors count as false (a page may be loading).
        async until(expression, timeout = 20000) {
            const end = Date.now() + timeout;
            let last = 'false';
            for (;;) {
                try {
                    const value = await browser.evaluate(expression);
                    if (value) return value;
                } catch (error) {
                    last = error.message;
                }
                if (Date.now() > end) throw new Error(`still not true after ${timeout} ms: ${expression} (${last})`);
                await new Promise(resolve => setTimeout(resolve, 20));
            }
        },
        async close() {
            const wait = milliseconds => Promise.race([exited, new Promise(resolve => setTimeout(resolve, milliseconds))]);
            if (child.exitCode === null && child.signalCode === null) {
                call('Browser.close').catch(() => {});
                await wait(5000);
            }
            try {
                process.kill(-child.pid, 'SIGKILL'); // whatever of the group is left
            } catch {
                // the group is gone
            }
            await wait(1000);
            rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
        },
    };
    return browser;
}

// Keys as the protocol wants them: the key, its code and its Windows key code (for the default actions).
const Keys = {
    Enter: ['Enter', 13, '\r'], Tab: ['Tab', 9], Space: [' ', 32, ' '], Escape: ['Escape', 27],
    ArrowLeft: ['ArrowLeft', 37], ArrowUp: ['ArrowUp', 38], ArrowRight: ['ArrowRight', 39], ArrowDown: ['ArrowDown', 40],
    Home: ['Home', 36], End: ['End', 35], PageUp: ['PageUp', 33], PageDown: ['PageDown', 34],
};

// Presses a named key (Keys) or types a single character, with Shift if asked.
export async function pressKey(browser, name, { shift = false } = {}) {
    const [key, keyCode, text] = Keys[name] ?? [name, name.toUpperCase().charCodeAt(0), name];
    const code = Keys[name] ? (name === 'Space' ? 'Space' : key)
        : /\d/.test(name) ? `Digit${name}` : /[a-z]/i.test(name) ? `Key${name.toUpperCase()}` : '';
    const common = { key, code, windowsVirtualKeyCode: keyCode, modifiers: shift ? 8 : 0 };
    await browser.send('Input.dispatchKeyEvent', { type: text ? 'keyDown' : 'rawKeyDown', text, ...common });
    await browser.send('Input.dispatchKeyEvent', { type: 'keyUp', ...common });
}

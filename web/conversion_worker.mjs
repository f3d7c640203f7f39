// The page's conversions, in a module worker of their own so that the page keeps taking input while
// one runs (a fitted one takes a good part of a second). It holds its own converter and its own copy
// of the photo, and takes the page's messages in the order they were sent:
//   { type: 'load', rgba, width, height }   the photo (its pixels are handed over)
//   { type: 'size', size }                  the picture size, as converter.sizePhoto takes it
//   { type: 'convert', id, left, top, options }
// and answers every convert with { type: 'converted', id, result, time } or { type: 'failed', id,
// message }; a load or size that fails answers { type: 'failed', message } and leaves no photo, so
// the conversions after it fail too until the page sends a new photo. Its first message is
// { type: 'ready' } or { type: 'failed', message } when the converter could not start.

import { createConverter } from './vexlo.mjs';

let converter = null;
let photoLoaded = false;

function transferables(result) {
    return Object.values(result).filter(value => ArrayBuffer.isView(value)).map(view => view.buffer);
}

function handle(message) {
    switch (message.type) {
    case 'load':
        photoLoaded = false;
        converter.loadPhoto(message.rgba, message.width, message.height);
        photoLoaded = true;
        return;
    case 'size':
        if (!photoLoaded) return;
        try {
            converter.sizePhoto(message.size);
        } catch (error) {
            photoLoaded = false;
            throw error;
        }
        return;
    case 'convert': {
        if (!photoLoaded) throw new Error('no photo loaded');
        const start = performance.now();
        const result = converter.convertPhoto(message.left, message.top, message.options);
        const time = performance.now() - start;
        postMessage({ type: 'converted', id: message.id, result, time }, transferables(result));
        return;
    }
    default:
        throw new Error(`unknown message ${message.type}`);
    }
}

// Messages that come before the converter is ready wait for it, in order.
const early = [];
self.addEventListener('message', event => {
    if (!converter) early.push(event.data);
    else receive(event.data);
});

function receive(message) {
    try {
        handle(message);
    } catch (error) {
        postMessage({ type: 'failed', id: message.id, message: error.message });
    }
}

try {
    converter = await createConverter();
    postMessage({ type: 'ready' });
    for (const message of early.splice(0)) receive(message);
} catch (error) {
    postMessage({ type: 'failed', message: error.message });
}

// The page: opens a photo, keeps the 144 x 168 crop window over it, converts on every change and
// offers the files. The conversion is vexlo.mjs, in a worker (conversion_worker.mjs) so that the
// page keeps taking input meanwhile; the page's own converter places and shows the crop and
// encodes the PNG. The browser decodes the photo.

import { createConverter, maximumCrop, PictureColumns, PictureRows } from './vexlo.mjs';
import { receiveHandedFiles, receivePastedPictures } from './file_sources.mjs';
import { HeaderBytes, pictureSize } from './picture_size.mjs';

// As the desktop program: the picture's 32-bit form may use at most 1 GiB.
const PictureByteLimit = 2 ** 30;
// Picture size steps of the + and - keys and the wheel, in percent from whole to fill.
const SizeStep = 10;

// Where the controls go and how the sliders are marked; the captions come with the options (an
// inverted flag is shown ticked while the option is off).
const FlagPanels = { rgbDistance: 'distance-panel', skipYuvReduction: 'distance-panel' };
const ToneMarks = {
    red: { marker: '#ff0000' },
    green: { marker: '#008000' },
    blue: { marker: '#0000ff' },
    brightness: { letter: 'B' },
    contrast: { letter: 'C' },
};
const C64ColourNames = ['black', 'white', 'red', 'cyan', 'purple', 'green', 'blue', 'yellow', 'orange', 'brown',
                        'light red', 'dark grey', 'grey', 'light green', 'light blue', 'light grey'];
// The desktop program's last status texts.
const ProcessedText = 'Processed';
const PreviewOnlyText = 'C64 color conversion only';

const $ = id => document.getElementById(id);
const cropCanvas = $('crop');
const cropContext = cropCanvas.getContext('2d', { willReadFrequently: true });
const planeContexts = Object.fromEntries(['c64', 'hires', 'overlay', 'final'].map(name => [name, $(name).getContext('2d')]));

const page = {
    converter: null,
    worker: null,     // converts, with a converter and a copy of the photo of its own
    photo: null,      // { name, width, height }: its pixels are in the converter and the worker
    // The picture size (null: actual, else 0..100 from whole to fill), the canvas the crop lies on
    // at that size, the crop's offsets on it, and whether the crop lies where the page put it.
    view: null,       // { size, canvas: { width, height }, left, top, placed }
    options: {},
    result: null,
    waiting: null,    // { event, open }: a conversion asked for and not sent to the worker yet
    running: null,    // { id, event, open, changes, start }: the one the worker is on
    changes: 0,       // counts the changes of the settings asked to be converted
    shownChanges: 0,  // the changes the pictures on the page show
    saves: [],        // { changes, resolve }: saves waiting for the conversion of their settings
    conversions: 0,   // sent to the worker
    opens: 0,         // counts opens: a photo that arrives after a later one was chosen is dropped
};

function showMessage(text) {
    $('message').textContent = text;
    $('message').hidden = !text;
}

function setStatus(text, { crop = '', overlay = '', time = '' } = {}) {
    $('status-text').textContent = text;
    $('status-crop').textContent = crop;
    $('status-overlay').textContent = overlay;
    $('status-time').textContent = time;
}

function clearCanvas(context) {
    context.fillStyle = '#000';
    context.fillRect(0, 0, PictureColumns, PictureRows);
}

// ---- Options: built from the converter's own list, so a new option shows up here too.

function buildOptionControls(options) {
    for (const option of options) {
        if (option.kind === 'choice') buildChoice(option);
        else if (option.kind === 'flag') buildFlag(option);
        else buildTone(option);
    }
}

function buildChoice(option) {
    const fieldset = document.createElement('fieldset');
    fieldset.className = 'panel sunken choices';
    fieldset.innerHTML = `<legend>${page.converter.controls[option.name].caption}</legend>`;
    for (const choice of option.choices) {
        const label = document.createElement('label');
        const radio = Object.assign(document.createElement('input'), { type: 'radio', name: option.name, value: choice.name });
        radio.addEventListener('change', event => radio.checked && setOption(option.name, choice.name, event));
        label.append(radio, choice.caption);
        fieldset.append(label);
    }
    $('choice-panels').append(fieldset);
}

function buildFlag(option) {
    const control = page.converter.controls[option.name];
    const label = document.createElement('label');
    const box = Object.assign(document.createElement('input'), { type: 'checkbox', name: option.name });
    box.addEventListener('change', event => setOption(option.name, box.checked !== control.inverted, event));
    label.append(box, control.caption);
    $(FlagPanels[option.name] ?? 'preview-panel').append(label);
}

function buildTone(option) {
    const caption = page.converter.controls[option.name].caption;
    const control = ToneMarks[option.name] ?? { letter: caption[0] };
    const row = document.createElement('div');
    row.className = 'tone';
    const mark = document.createElement('span');
    if (control.marker) {
        mark.className = 'marker';
        mark.style.background = control.marker;
    } else {
        mark.className = 'letter';
        mark.textContent = control.letter;
    }
    mark.setAttribute('aria-hidden', 'true');
    const slider = Object.assign(document.createElement('input'), {
        type: 'range', name: option.name, min: option.minimum, max: option.maximum, step: 1,
    });
    slider.setAttribute('aria-label', caption);
    const shown = document.createElement('output');
    slider.addEventListener('input', event => {
        shown.textContent = slider.value;
        setOption(option.name, Number(slider.value), event);
    });
    row.append(mark, slider, shown);
    $('tone-panel').append(row);
}

// Puts every control to the value in page.options.
function showOptions() {
    for (const option of page.converter.options) {
        const value = page.options[option.name];
        if (option.kind === 'choice') {
            for (const radio of document.querySelectorAll(`input[name="${option.name}"]`)) radio.checked = radio.value === value;
        } else if (option.kind === 'flag') {
            const box = document.querySelector(`input[name="${option.name}"]`);
            box.checked = value !== page.converter.controls[option.name].inverted;
        } else {
            const slider = document.querySelector(`input[name="${option.name}"]`);
            slider.value = value;
            slider.nextElementSibling.textContent = value;
        }
    }
    showApplicableFlags();
}

function showApplicableFlags() {
    const fitted = page.options.dither === 'fitted';
    for (const [name, control] of Object.entries(page.converter.controls)) {
        const box = document.querySelector(`input[name="${name}"]`);
        if (!control.yuv || !box) continue;
        box.disabled = fitted;
        box.parentElement.title = fitted ? 'No effect with the Fitted dither, which measures colours its own way' : '';
    }
}

function setOption(name, value, event) {
    page.options[name] = value;
    if (name === 'dither') showApplicableFlags();
    convert(event);
}

// The settings the page starts from: vexlo's default preset (best).
function startingOptions() {
    const { cropX, cropY, ...defaults } = page.converter.defaults();
    return { ...defaults, ...page.converter.presets[0].options };
}

function restoreDefaults(event) {
    page.options = startingOptions();
    showOptions();
    convert(event);
}

// ---- The photo under the window: the view model and the scaler are vexlo's, in the converter.

function sizeName(size) {
    if (size === null) return '1:1';
    if (size === 100) return 'Fill';
    if (size === 0) return 'Whole';
    return `${size} %`;
}

// The crop at (left, top) within the canvas.
function viewAt(left, top, placed = false) {
    const { size, canvas } = page.view;
    const limit = maximumCrop(canvas.width, canvas.height);
    const clamp = (value, maximum) => Math.min(maximum, Math.max(0, Math.round(value)));
    return { size, canvas, left: clamp(left, limit.x), top: clamp(top, limit.y), placed };
}

function drawCrop() {
    const crop = page.converter.cropOfPhoto(page.view.left, page.view.top);
    cropContext.putImageData(new ImageData(new Uint8ClampedArray(crop.buffer), PictureColumns, PictureRows), 0, 0);
}

function setView(view, event, open = null) {
    page.view = view;
    showView();
    drawCrop();
    convert(event, open);
}

function showView() {
    const { size, canvas, left, top } = page.view;
    const limit = maximumCrop(canvas.width, canvas.height);
    for (const [input, offset, maximum] of [[$('crop-left'), left, limit.x], [$('crop-top'), top, limit.y]]) {
        input.min = 0;
        input.max = maximum;
        input.value = offset;
        input.disabled = maximum === 0;
    }
    $('zoom').value = size ?? 100;
    $('zoom-text').textContent = sizeName(size);
}

// As vexlo --crop gives it, on the canvas of the picture size (--fit).
function cropText() {
    const { size, canvas, left, top } = page.view;
    return `Crop ${left},${top}${size === null ? '' : ` of ${canvas.width} x ${canvas.height} (${sizeName(size)})`}`;
}

function moveBy(dx, dy, event) {
    setView(viewAt(page.view.left + dx, page.view.top + dy), event);
}

// A new picture size: the crop stays on the same spot of the photo, or goes where vexlo puts it
// when the page put it where it is.
function resize(size, event) {
    if (size === page.view.size) return;
    const { width, height } = page.photo;
    let canvas;
    try {
        canvas = page.converter.sizePhoto(size);
    } catch (error) {
        showMessage(`${sizeName(size)}: ${error.message}`);
        page.converter.sizePhoto(page.view.size);
        showView();
        return;
    }
    page.worker.postMessage({ type: 'size', size });
    const crop = page.view.placed
        ? page.converter.view.startingCrop(width, height, size, page.converter.presets[0])
        : page.converter.view.cropAfterSizeChange(width, height, page.view.size, page.view, size);
    page.view = { size, canvas, left: 0, top: 0, placed: page.view.placed };
    setView(viewAt(crop.left, crop.top, page.view.placed), event);
}

function resizeBy(steps, event) {
    const size = page.view.size;
    if (size === null) return steps < 0 && resize(100, event);
    const next = size + steps;
    resize(next > 100 ? null : Math.max(0, next), event);
}

function preset(name, event) {
    resize({ fit: 0, fill: 100, '1:1': null }[name], event);
}

// ---- Converting and showing.

function paint(context, rgba) {
    if (rgba) context.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length),
                                                 PictureColumns, PictureRows), 0, 0);
    else clearCanvas(context);
}

// Asks for a conversion of the crop with the current options, once a photo is open. The worker
// converts one at a time; the inputs that arrive meanwhile (a slider being dragged) are taken
// together, and one conversion follows with the settings as they are when the worker is free, so the
// page never falls behind. Inputs of one task are taken together too: the conversion is sent once
// the task's script has run. `event` is the input that asked for it: the time from the first
// waiting input to the repaint is measured (performance entry "vexlo-update"). The page's root
// carries data-converting while a conversion waits or runs.
function convert(event, open = null) {
    if (!page.photo) return;
    ++page.changes;
    if (page.waiting) {
        page.waiting.event ??= event;
        page.waiting.open ??= open;
        return;
    }
    page.waiting = { event, open };
    document.documentElement.dataset.converting = 'true';
    if (!page.running) queueMicrotask(sendWaiting);
}

function sendWaiting() {
    if (!page.waiting || page.running) return;
    const { event, open } = page.waiting;
    page.waiting = null;
    const id = ++page.conversions;
    page.running = { id, event, open, changes: page.changes, start: performance.now() };
    page.worker.postMessage({ type: 'convert', id, left: page.view.left, top: page.view.top, options: { ...page.options } });
}

function received({ data: message }) {
    if (message.id === undefined) { // the worker could not take the photo: the conversions say so too
        showMessage(`The converter could not take the photo: ${message.message}.`);
        return;
    }
    const job = page.running;
    page.running = null;
    if (message.type === 'converted') show(job, message.result, message.time);
    else showMessage(`The conversion failed: ${message.message}.`);
    page.shownChanges = job.changes;
    page.result = message.type === 'converted' ? message.result : null;
    for (const save of page.saves.filter(save => save.changes <= page.shownChanges)) save.resolve(page.result);
    page.saves = page.saves.filter(save => save.changes > page.shownChanges);
    if (page.waiting) sendWaiting();
    else delete document.documentElement.dataset.converting;
}

function show(job, result, time) {
    const { event, open, start } = job;
    const current = !page.waiting;
    for (const [name, context] of Object.entries(planeContexts)) paint(context, result[name]);
    // The page draws the crop itself as it moves: an older conversion's would put it back.
    if (current) paint(cropContext, result.crop);
    const painted = performance.now();

    if (job.id % 1000 === 0) performance.clearMeasures(); // readers keep what they want with an observer
    performance.measure('vexlo-convert', { start, duration: time });
    if (event) performance.measure('vexlo-update', { start: event.timeStamp, end: painted, detail: event.type });
    if (open) performance.measure('vexlo-open', { start: open.start, end: painted, detail: open.detail });
    const full = result.prg !== null;
    for (const id of ['save-prg', 'save-raw', 'save-png']) {
        $(id).disabled = !full;
        $(id).title = full ? '' : 'Preview Only makes no files';
    }
    setStatus(full ? ProcessedText : PreviewOnlyText, {
        crop: cropText(),
        overlay: full ? `Overlay colour ${result.overlayColour} (${C64ColourNames[result.overlayColour]})` : '',
        time: `${time.toFixed(1)} ms`,
    });
}

// The result of the conversion of the settings as they are now (null when there is none): at once
// when the pictures show them, else once the worker has converted them.
function conversionOfSettingsShown() {
    if (page.shownChanges === page.changes) return Promise.resolve(page.result);
    return new Promise(resolve => page.saves.push({ changes: page.changes, resolve }));
}

// ---- Opening.

function loadImageElement(url) {
    return new Promise((resolve, reject) => {
        const image = new Image();
        image.onload = () => resolve(image);
        image.onerror = () => reject(new Error('not a picture'));
        image.src = url;
    });
}

// Decodes the file as the browser does for any picture, upright by its Exif orientation. What goes
// wrong is said in the message line; the page keeps the photo it had.
async function openFile(file) {
    if (!file) return;
    const start = performance.now();
    const open = ++page.opens;
    showMessage('');
    setStatus(`Opening ${file.name}…`);
    const url = URL.createObjectURL(file);
    let bitmap;
    try {
        const refuseTooLarge = ({ width, height }) => {
            if (width * height * 4 > PictureByteLimit)
                throw new Error(`${file.name} is too large: ${width} x ${height} pixels. Pictures of up to ` +
                                `${Math.floor(PictureByteLimit / 4 / 1e6)} megapixels can be opened.`);
        };
        // The header first: a browser may refuse a huge picture as if it were none.
        const claimed = pictureSize(new Uint8Array(await file.slice(0, HeaderBytes).arrayBuffer()));
        if (claimed) refuseTooLarge(claimed);
        let image;
        try {
            image = await loadImageElement(url); // gives the size without decoding the pixels yet
        } catch {
            throw new Error(`${file.name} is not a picture this browser can open.`);
        }
        refuseTooLarge({ width: image.naturalWidth, height: image.naturalHeight });
        try {
            bitmap = await createImageBitmap(file, { imageOrientation: 'from-image', colorSpaceConversion: 'none',
                                                     premultiplyAlpha: 'none' });
        } catch (error) {
            throw new Error(`${file.name} could not be decoded (${error.message}).`);
        }
    } catch (error) {
        if (open !== page.opens) return;
        showMessage(error.message);
        setStatus(page.photo ? `Kept ${page.photo.name}` : 'Open or drop a photo (JPEG, PNG, WebP, BMP, GIF…)',
                  page.photo ? { crop: cropText() } : {});
        return;
    } finally {
        URL.revokeObjectURL(url);
    }

    if (open !== page.opens) return bitmap.close();
    const { width, height } = bitmap;
    const best = page.converter.presets[0];
    let canvas;
    try {
        // The converter scales the whole photo itself, as vexlo does.
        const drawing = new OffscreenCanvas(width, height).getContext('2d', { willReadFrequently: true });
        drawing.drawImage(bitmap, 0, 0);
        const pixels = drawing.getImageData(0, 0, width, height).data;
        page.converter.loadPhoto(pixels, width, height);
        // The worker gets the pixels (handed over, not copied) and scales them alike, meanwhile.
        page.worker.postMessage({ type: 'load', rgba: pixels, width, height }, [pixels.buffer]);
        page.worker.postMessage({ type: 'size', size: best.pictureSize });
        canvas = page.converter.sizePhoto(best.pictureSize);
    } catch (error) {
        page.photo = null; // the converter no longer holds the old photo
        showMessage(`${file.name} could not be opened (${error.message}).`);
        setStatus('Open or drop a photo (JPEG, PNG, WebP, BMP, GIF…)');
        return;
    } finally {
        bitmap.close();
    }
    page.photo = { name: file.name, width, height };
    // Saves still waiting were of the photo before: they save nothing rather than this one.
    for (const save of page.saves.splice(0)) save.resolve(null);
    $('zoom-panel').disabled = false;
    $('crop-help').textContent = `${file.name}: ${width} x ${height}`;
    // The photo opens as vexlo converts it by default: the best preset.
    const crop = page.converter.view.startingCrop(width, height, best.pictureSize, best);
    page.view = { size: best.pictureSize, canvas, left: 0, top: 0, placed: true };
    // An open is measured until its conversion is painted.
    setView(viewAt(crop.left, crop.top, true), null, { start, detail: `${width} x ${height}` });
}

// ---- Saving.

function baseName() {
    return page.photo.name.replace(/\.[^.]*$/, '') || 'vexlo';
}

function download(blob, name) {
    const link = Object.assign(document.createElement('a'), { href: URL.createObjectURL(blob), download: name });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
}

// What the buttons save: the conversion of the settings as they are when the button is pressed.
async function saveFile(kind) {
    const name = baseName();
    const result = await conversionOfSettingsShown();
    if (!result?.prg) return; // a Preview Only conversion, or one that failed
    // The PNG comes from vexlo's own encoder in the module: the bytes of vexlo's --png-final file.
    if (kind === 'png') download(new Blob([page.converter.png(result.final)], { type: 'image/png' }), `${name}-final.png`);
    else download(new Blob([result[kind]], { type: 'application/octet-stream' }), `${name}.${kind}`);
}

// ---- Input.

function connectCropDragging() {
    let drag = null;
    cropCanvas.addEventListener('pointerdown', event => {
        if (!page.photo || event.button !== 0) return;
        cropCanvas.setPointerCapture(event.pointerId);
        cropCanvas.classList.add('dragging');
        const scale = cropCanvas.getBoundingClientRect().width / PictureColumns; // screen pixels per crop pixel
        drag = { x: event.clientX, y: event.clientY, left: page.view.left, top: page.view.top, scale };
    });
    cropCanvas.addEventListener('pointermove', event => {
        if (!drag) return;
        // The photo follows the pointer: the window moves the other way.
        const left = drag.left - (event.clientX - drag.x) / drag.scale;
        const top = drag.top - (event.clientY - drag.y) / drag.scale;
        if (Math.round(left) !== page.view.left || Math.round(top) !== page.view.top)
            setView(viewAt(left, top), event);
    });
    const stop = () => {
        drag = null;
        cropCanvas.classList.remove('dragging');
    };
    cropCanvas.addEventListener('pointerup', stop);
    cropCanvas.addEventListener('pointercancel', stop);
    cropCanvas.addEventListener('wheel', event => {
        if (!page.photo) return;
        event.preventDefault();
        resizeBy(event.deltaY < 0 ? SizeStep : -SizeStep, event);
    }, { passive: false });
    cropCanvas.addEventListener('keydown', event => {
        if (!page.photo || event.ctrlKey || event.metaKey || event.altKey) return;
        const step = event.shiftKey ? 10 : 1;
        const moves = { ArrowLeft: [step, 0], ArrowRight: [-step, 0], ArrowUp: [0, step], ArrowDown: [0, -step] };
        if (moves[event.key]) moveBy(...moves[event.key], event);
        else if (event.key === '+' || event.key === '=') resizeBy(SizeStep, event);
        else if (event.key === '-') resizeBy(-SizeStep, event);
        else if (event.key === 'f' || event.key === 'F') preset('fit', event);
        else if (event.key === 'l' || event.key === 'L') preset('fill', event);
        else if (event.key === '1') preset('1:1', event);
        else return;
        event.preventDefault();
    });
}

function connectDropping() {
    const body = document.body;
    body.addEventListener('dragover', event => {
        if (![...event.dataTransfer.types].includes('Files')) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = 'copy';
        body.classList.add('dropping');
    });
    body.addEventListener('dragleave', event => {
        if (event.relatedTarget === null) body.classList.remove('dropping');
    });
    body.addEventListener('drop', event => {
        event.preventDefault();
        body.classList.remove('dropping');
        const file = event.dataTransfer.files[0];
        if (file) openFile(file);
        else showMessage('Drop a picture file here.');
    });
}

function connect() {
    $('open').addEventListener('click', () => $('file').click());
    $('file').addEventListener('change', () => {
        openFile($('file').files[0]);
        $('file').value = ''; // the same file again is a new open
    });
    for (const kind of ['prg', 'raw', 'png']) $(`save-${kind}`).addEventListener('click', () => saveFile(kind));
    $('about-open').addEventListener('click', () => $('about').showModal());
    $('defaults').addEventListener('click', restoreDefaults);
    $('crop-left').addEventListener('input', event => setView(viewAt(Number(event.target.value), page.view.top), event));
    $('crop-top').addEventListener('input', event => setView(viewAt(page.view.left, Number(event.target.value)), event));
    $('zoom').addEventListener('input', event => resize(Number(event.target.value), event));
    for (const button of document.querySelectorAll('[data-preset]'))
        button.addEventListener('click', event => preset(button.dataset.preset, event));
    connectCropDragging();
    connectDropping();
    receiveHandedFiles(openFile, showMessage);
    receivePastedPictures(openFile, showMessage);
}

async function start() {
    for (const context of [cropContext, ...Object.values(planeContexts)]) clearCanvas(context);
    try {
        page.worker = new Worker(new URL('conversion_worker.mjs', import.meta.url), { type: 'module' });
        const workerReady = new Promise((resolve, reject) => {
            page.worker.addEventListener('message', ({ data }) => {
                if (data.type === 'ready') resolve();
                else reject(new Error(data.message));
            }, { once: true });
            page.worker.addEventListener('error', event => reject(new Error(event.message ?? 'the worker did not start')),
                                        { once: true });
        });
        [page.converter] = await Promise.all([createConverter(), workerReady]);
        page.worker.addEventListener('message', received);
    } catch (error) {
        showMessage(`The converter could not start: ${error.message}. It needs a browser with WebAssembly SIMD.`);
        return;
    }
    buildOptionControls(page.converter.options);
    page.options = startingOptions();
    showOptions();
    connect();
    document.documentElement.dataset.ready = 'true';
}

start();

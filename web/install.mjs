// The installable app's part of the page: registers the service worker (service-worker.js) that
// keeps the site for offline use, and says when a new version is ready. A new version installs in
// the background and waits; the note "A new version of Vexlo Converter is ready" with its Reload
// button lets it take over and reloads, so that the page runs wholly one version or the other.

const note = document.getElementById('update');
const reloadButton = document.getElementById('update-reload');
let reloadAsked = false;

function offerReload(waitingWorker) {
    note.hidden = false;
    reloadButton.onclick = () => {
        reloadAsked = true;
        if (waitingWorker) waitingWorker.postMessage('take-over'); // the reload follows on controllerchange
        else location.reload();
    };
}

async function registerServiceWorker() {
    // None in a page opened from a file or over plain HTTP from another machine: it works as before.
    if (!('serviceWorker' in navigator)) return;
    const container = navigator.serviceWorker;
    const hadController = Boolean(container.controller);
    container.addEventListener('controllerchange', () => {
        if (reloadAsked) location.reload();
        // Another window of the app let a new version take over: this one still runs the old files.
        else if (hadController) offerReload(null);
    });
    let registration;
    try {
        registration = await container.register('service-worker.js');
    } catch (error) {
        console.warn(`Vexlo Converter works only online here: ${error.message}`);
        return;
    }
    const offerWhenInstalled = worker => worker.addEventListener('statechange', () => {
        if (worker.state === 'installed' && container.controller) offerReload(worker);
    });
    // A new version may be found at any time, may be installing now, or may be waiting already.
    registration.addEventListener('updatefound', () => offerWhenInstalled(registration.installing));
    if (registration.installing) offerWhenInstalled(registration.installing);
    if (registration.waiting && container.controller) offerReload(registration.waiting);
    // An installed app may stay open for days: look for a new version whenever it is shown again.
    document.addEventListener('visibilitychange', () => {
        if (document.visibilityState === 'visible') registration.update().catch(() => {});
    });
}

registerServiceWorker();

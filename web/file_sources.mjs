// Files that reach the page other than by Open and dropping: a photo the system hands to the
// installed app ("Open with Vexlo Converter" in a file manager, through the manifest's
// file_handlers and the launch queue) and a picture pasted from the clipboard. Each goes to the
// page's own opening, which refuses what is no picture with a message, as for any other file.

// `openFile(file)` opens a File; `showMessage(text)` says what went wrong.
export function receiveHandedFiles(openFile, showMessage) {
    if (!('launchQueue' in window)) return;
    window.launchQueue.setConsumer(async ({ files }) => {
        if (!files?.length) return; // started without a file
        const [handle] = files; // one photo at a time, as the desktop window takes it
        try {
            openFile(await handle.getFile());
        } catch (error) {
            showMessage(`${handle.name} could not be read (${error.message}).`);
        }
    });
}

export function receivePastedPictures(openFile, showMessage) {
    document.addEventListener('paste', event => {
        const [file] = event.clipboardData?.files ?? [];
        event.preventDefault();
        if (file) openFile(file);
        else showMessage('The clipboard holds no picture: copy a picture or a picture file, then paste it here.');
    });
}

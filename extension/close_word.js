// Runs in the page's own world: tells the extension's content script when a call of close()
// returns. In Chromium a page that closes itself hears no pagehide, so the word must leave at
// the call. The content script believes it only while window.closed is true, which no page can
// set without really closing, and not once the page is being taken away: a page that sends
// this word itself, or calls close() as the user closes it, is not believed. The call is
// wrapped where every window's close() comes from, and in every frame, so that a page cannot
// reach an unwrapped one; the word goes to the window that was closed.
(() => {
    const owner = Object.prototype.hasOwnProperty.call(Window.prototype, "close") ? Window.prototype : window;
    const close = owner.close;
    owner.close = function () {
        try {
            return Reflect.apply(close, this, arguments);
        } finally {
            try {
                (this ?? window).dispatchEvent(new Event("vellomar-close-called"));
            } catch (e) {
                window.dispatchEvent(new Event("vellomar-close-called"));
            }
        }
    };
})();

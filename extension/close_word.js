// Runs in the page's own world, in top documents only: tells the extension's content script
// when the page's call of window.close() returns. In Chromium a page that closes itself hears
// no pagehide, so the word must leave at the call. The content script believes it only while
// window.closed is true, which no page can set without really closing, and not once the page
// is being taken away: a page that sends this word itself, or calls close() as the user closes
// it, is not believed.
(() => {
    const close = window.close;
    window.close = function () {
        try {
            return Reflect.apply(close, this, arguments);
        } finally {
            window.dispatchEvent(new Event("vellomar-close-called"));
        }
    };
})();

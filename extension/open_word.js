// Runs in the page's own world: tells the extension's content script of every call of
// window.open, the ones the browser's pop-up blocker refuses too, so that a page that opens
// several windows for one click of the user's is known for it even when only one gets through.
// A page can send the word itself; that only makes its own windows pop-ups. The call is
// wrapped where every window's open() comes from, in every frame; the word goes to the window
// whose open() was called.
(() => {
    const owner = Object.prototype.hasOwnProperty.call(Window.prototype, "open") ? Window.prototype : window;
    const open = owner.open;
    owner.open = function () {
        try {
            return Reflect.apply(open, this, arguments);
        } finally {
            try {
                (this ?? window).dispatchEvent(new Event("vellomar-open-called"));
            } catch (e) {
                window.dispatchEvent(new Event("vellomar-open-called"));
            }
        }
    };
})();

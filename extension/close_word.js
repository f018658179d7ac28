// Runs in the page's own world: tells the extension's content script when a call of close()
// returns. In Chromium a page that closes itself hears no pagehide, so the word must leave at
// the call. The content script believes it only while window.closed is true, which no page can
// set without really closing, and not once the page is being taken away: a page that sends
// this word itself, or calls close() as the user closes it, is not believed. The call is
// wrapped where every window's close() comes from, and in every frame, so that a page cannot
// reach an unwrapped one; the word goes to the window that was closed.
(() => {
    // Everything the wrapper calls is taken now, before any script of the page runs: a page that
    // later replaces Reflect.apply, EventTarget.prototype.dispatchEvent, Event or
    // Function.prototype.call cannot silence it.
    const apply = Reflect.apply;
    const dispatch = EventTarget.prototype.dispatchEvent;
    const CloseCalled = Event;
    const home = window;
    const owner = apply(Object.prototype.hasOwnProperty, Window.prototype, ["close"]) ? Window.prototype : home;
    const close = owner.close;
    const tell = (target) => {
        try {
            apply(dispatch, target, [new CloseCalled("vellomar-close-called")]);
        } catch (e) {
            apply(dispatch, home, [new CloseCalled("vellomar-close-called")]);
        }
    };
    owner.close = function () {
        try {
            return apply(close, this, arguments);
        } finally {
            tell(this ?? home);
        }
    };
})();

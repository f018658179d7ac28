// Runs in every web page's top frame. It tells Vellomar two things only: the address of a link
// the user really clicked (a page's script cannot fake such a click), and the page's title.
// It reads nothing else of the page and keeps nothing.
(() => {
    const send = (message) => {
        try {
            chrome.runtime.sendMessage(message).catch(() => {});
        } catch (e) {
            // The extension was reloaded: this page's copy of the script is orphaned.
        }
    };

    const onClick = (event) => {
        if (!event.isTrusted) return;
        let node = event.target;
        if (node && !(node instanceof Element)) node = node.parentElement;
        const link = node && node.closest("a[href], area[href]");
        if (link) send({ type: "click", url: link.href });
    };
    // Capture on the window: the page's own handlers run after this and cannot hide the click.
    window.addEventListener("click", onClick, true);
    window.addEventListener("auxclick", onClick, true);

    let reported = null;
    const reportTitle = () => {
        // A page without a title is shown by the browser under its address.
        const title = document.title || location.host + location.pathname;
        if (title === reported) return;
        reported = title;
        send({ type: "title", title });
    };
    const watchTitle = () => {
        reportTitle();
        new MutationObserver(reportTitle).observe(document.head || document.documentElement, {
            subtree: true,
            childList: true,
            characterData: true,
        });
    };
    if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", watchTitle);
    else watchTitle();
})();

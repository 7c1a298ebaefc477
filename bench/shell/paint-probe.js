// Added to the page copy the shell's memory bench embeds in the shell and has the server serve to the two
// browsers, so all three run it alike. It watches the document from its start and, once the open
// conversation's newest rows are the ones shown, takes the first task after the frame that paints them
// (posted at the highest priority, so it does not queue behind the page's own work) as their first paint.
// That moment goes to the server the page talks to, as the wall-clock time in the path of a request the
// server does not know (its request log shows it; the bench reads it there): the same report from the
// shell's own page, whose document is not the server's, and from the browsers'.
(function () {
  'use strict';
  var done = false;
  function serverOrigin() {
    if (location.protocol === 'http:' || location.protocol === 'https:') return location.origin;
    var entries = performance.getEntriesByType('resource');
    for (var i = 0; i < entries.length; i++) {
      try {
        var address = new URL(entries[i].name);
        if (address.pathname.indexOf('/api/') === 0) return address.origin;
      } catch (e) {
        // not an address
      }
    }
    return null;
  }
  function report(at) {
    var origin = serverOrigin();
    if (!origin) {
      setTimeout(function () { report(at); }, 50);
      return;
    }
    fetch(origin + '/api/bench/rows-painted/' + at.toFixed(1), { mode: 'no-cors', credentials: 'omit', keepalive: true }).catch(function () {});
  }
  var post = window.scheduler && window.scheduler.postTask
    ? function (fn) { window.scheduler.postTask(fn, { priority: 'user-blocking' }); }
    : function (fn) { setTimeout(fn, 0); };
  function check() {
    if (done) return true;
    var log = document.querySelector('[role="log"]');
    if (!log || !log.querySelector('[role="article"]')) return false;
    if (log.scrollHeight - log.scrollTop - log.clientHeight > 2) return false;
    done = true;
    requestAnimationFrame(function () {
      post(function () {
        report(performance.timeOrigin ? performance.timeOrigin + performance.now() : Date.now());
      });
    });
    return true;
  }
  var watch = new MutationObserver(function () {
    if (check()) watch.disconnect();
  });
  watch.observe(document, { childList: true, subtree: true, attributes: true });
  (function poll() {
    if (!check()) requestAnimationFrame(poll);
  })();
})();

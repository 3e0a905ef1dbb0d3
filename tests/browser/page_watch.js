// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded first in the test page: records every script error, rejected promise, failed
// resource and dialog call (no snippet text may ever open one) before the snippet runs.
(function () {
  'use strict';
  const watch = {errors: [], dialogs: []};
  window.pageWatch = watch;
  window.addEventListener('error', (event) => {
    if (event instanceof ErrorEvent) {
      watch.errors.push(`script error: ${event.message} (${event.filename}:${event.lineno})`);
    } else if (event.target && event.target !== window) {
      // A thumbnail or a script that did not load; capture phase, since these do not bubble.
      const target = event.target;
      watch.errors.push(`load failed: <${target.localName}> ${target.src || target.href || ''}`);
    }
  }, true);
  window.addEventListener('unhandledrejection', (event) => {
    watch.errors.push(`unhandled rejection: ${event.reason}`);
  });
  for (const name of ['alert', 'confirm', 'prompt', 'print', 'open']) {
    window[name] = (...args) => {
      watch.dialogs.push({name, args: args.map(String)});
      return null;
    };
  }
})();

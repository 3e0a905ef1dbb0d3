// SPDX-License-Identifier: GPL-3.0-or-later
// Stand-in for the slideshow library, for the browser test: the viewer class the snippet
// creates, with exactly the methods the snippet calls. Each call is recorded (method and
// arguments) in window.slideshowCalls; a method the snippet might call but this class lacks
// raises a TypeError, which the page records as a script error.
(function () {
  'use strict';
  const calls = [];
  window.slideshowCalls = calls;
  window.slideshowScriptAddress = document.currentScript ? document.currentScript.src : '';

  // Functions are handed over by reference (setOnClickEvent(viewer1.close)): recorded by name,
  // and whether they are the viewer's own method of that name.
  function describe(viewer, value) {
    if (typeof value === 'function') {
      return {function: value.name, ownMethod: viewer[value.name] === value};
    }
    return value;
  }

  class VevizIduziz {
    constructor() {
      calls.push({method: 'constructor', args: []});
    }
  }

  const methods = [
    'setSlideDuration', 'enablePanning', 'disablePanning', 'enableFading', 'disableFading',
    'enableAutoPlay', 'disableAutoPlay', 'enableLoop', 'disableLoop', 'setBackgroundColor',
    'enableShade', 'disableShade', 'setShadeColor', 'setFontSize', 'setOnClickEvent', 'add',
    'show', 'close', 'startSlideShow', 'permalink',
  ];
  for (const name of methods) {
    // A named function, so that a method passed by reference can be told by its name.
    const method = {
      [name](...args) {
        calls.push({method: name, args: args.map((value) => describe(this, value))});
        // Like the library: false, so that a link's "return viewer1.show(i)" keeps the page.
        return false;
      },
    }[name];
    Object.defineProperty(VevizIduziz.prototype, name, {value: method});
  }
  window.VevizIduziz = VevizIduziz;
})();

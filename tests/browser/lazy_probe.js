// SPDX-License-Identifier: GPL-3.0-or-later
// For the long-page test: loaded in the head, before the snippet. It records every layout
// shift, notes where the last thumbnail stands as soon as the snippet is parsed (before any
// thumbnail has arrived) and again once the page has settled, counts the thumbnails fetched
// so far, then scrolls to the end and waits for the last thumbnail, and sends all it saw as
// JSON to /probe-results.
(function () {
  'use strict';
  const results = {shifts: [], errors: []};
  // Room for every thumbnail's entry (the default keeps 250).
  performance.setResourceTimingBufferSize(100000);
  // Layout shifts once the snippet is parsed, of anything but white space. While the markup
  // still arrives, Chromium lays out what it has: a line break before the next element, a line
  // of thumbnails centred before the rest of the line is there. Those moves are the page being
  // built, not thumbnails arriving, and happen with or without sizes.
  let parsedAt = Infinity;
  const isWhiteSpace = (node) => node && node.nodeType === Node.TEXT_NODE &&
      String(node.textContent).trim() === '';
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (entry.hadRecentInput || entry.startTime < parsedAt) continue;
      const moved = entry.sources.filter((source) => !isWhiteSpace(source.node));
      if (moved.length === 0) continue;
      results.shifts.push({
        value: entry.value,
        moved: moved.map((source) => ({
          node: source.node ? source.node.nodeName : null,
          from: [source.previousRect.x, source.previousRect.y, source.previousRect.width,
                 source.previousRect.height],
          to: [source.currentRect.x, source.currentRect.y, source.currentRect.width,
               source.currentRect.height],
        })),
      });
    }
  }).observe({type: 'layout-shift', buffered: true});

  function lastImageTop() {
    const images = document.images;
    const last = images[images.length - 1];
    return last.getBoundingClientRect().top + window.scrollY;
  }

  function thumbnailsFetched() {
    return performance.getEntriesByType('resource')
        .filter((entry) => entry.name.includes('/thumbs/')).length;
  }

  function settled(image) {
    if (image.complete && image.naturalWidth > 0) return Promise.resolve();
    return new Promise((resolve) => {
      image.addEventListener('load', resolve, {once: true});
      image.addEventListener('error', resolve, {once: true});
    });
  }

  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  // Called by an inline script right after the snippet.
  window.snippetParsed = () => {
    parsedAt = performance.now();
    results.imageCount = document.images.length;
    results.lastTopWhenParsed = lastImageTop();
  };

  window.addEventListener('load', async () => {
    try {
      await pause(1000);
      results.lastTopWhenSettled = lastImageTop();
      results.fetchedBeforeScrolling = thumbnailsFetched();
      const last = document.images[document.images.length - 1];
      results.lastLoadedBeforeScrolling = last.complete && last.naturalWidth > 0;
      window.scrollTo(0, document.body.scrollHeight);
      await settled(last);
      results.lastWidthAfterScrolling = last.naturalWidth;
      results.lastTopAfterScrolling = lastImageTop();
    } catch (error) {
      results.errors.push(String(error && error.stack || error));
    }
    fetch('/probe-results', {method: 'POST', body: JSON.stringify(results)});
  });
})();

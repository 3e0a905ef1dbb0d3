// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded last in the test page, after the snippet: once everything has loaded it notes the
// page's shape, clicks every thumbnail in turn as a user would, fetches every address the
// slideshow was given and every thumbnail, and leaves all it saw as JSON in
// <pre id="probe-results">, which the test reads from the dumped page.
(function () {
  'use strict';

  async function fetchFile(address) {
    const url = new URL(address, document.baseURI);
    try {
      const response = await fetch(url, {cache: 'no-store'});
      const digest = await crypto.subtle.digest('SHA-256', await response.arrayBuffer());
      const sha256 = Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0'));
      return {address, url: url.href, status: response.status, sha256: sha256.join('')};
    } catch (error) {
      return {address, url: url.href, error: String(error)};
    }
  }

  // How many elements of each kind the body holds: injected markup would change it.
  function census() {
    const counts = {};
    for (const element of document.body.getElementsByTagName('*')) {
      counts[element.localName] = (counts[element.localName] || 0) + 1;
    }
    return counts;
  }

  function clickEveryThumbnail(calls) {
    const clicks = [];
    for (const link of document.querySelectorAll('a')) {
      const image = link.querySelector('img');
      const before = calls.length;
      const event = new MouseEvent('click', {bubbles: true, cancelable: true, view: window});
      // false when a handler cancelled the click, so that the link is not followed.
      const followed = (image || link).dispatchEvent(event);
      clicks.push({
        href: link.getAttribute('href'),
        resolvedHref: link.href,
        imageSrc: image ? image.src : null,
        imageWidth: image ? image.naturalWidth : 0,
        imageAlt: image ? image.getAttribute('alt') : null,
        imageSize: image ? [image.getAttribute('width'), image.getAttribute('height')] : null,
        imageLoading: image ? image.loading : null,
        onlyChildIsImage: link.children.length === 1 && link.firstElementChild === image,
        followed,
        calls: calls.slice(before),
      });
    }
    return clicks;
  }

  // A visible summary for people looking at the page, built with textContent only: a row per
  // click, whose last cell tells later whether the site served the slideshow's picture.
  function showSummary(clicks) {
    const table = document.createElement('table');
    table.id = 'probe-summary';
    const heading = table.insertRow();
    for (const text of ['#', 'the click called', 'link address', 'picture served']) {
      heading.appendChild(document.createElement('th')).textContent = text;
    }
    const servedCells = clicks.map((click, i) => {
      const row = table.insertRow();
      row.insertCell().textContent = String(i + 1);
      row.insertCell().textContent =
          click.calls.map((c) => `${c.method}(${c.args.map(String).join(', ')})`).join(' ');
      row.insertCell().textContent = click.href;
      return row.insertCell();
    });
    document.body.append(table);
    return servedCells;
  }

  // Lazy thumbnails do not hold up the load event: wait for those still loading.
  function imageSettled(image) {
    if (image.complete) return Promise.resolve();
    return new Promise((resolve) => {
      image.addEventListener('load', resolve, {once: true});
      image.addEventListener('error', resolve, {once: true});
    });
  }

  async function probe() {
    const results = {};
    try {
      await Promise.all(Array.from(document.images, imageSettled));
      const calls = window.slideshowCalls || [];
      results.census = census();
      results.scripts = Array.from(document.scripts, (s) => s.src || 'inline');
      results.slideshowScriptAddress = window.slideshowScriptAddress || null;
      results.setup = calls.slice();
      results.clicks = clickEveryThumbnail(calls);
      const servedCells = showSummary(results.clicks);
      results.pictures = [];
      for (const call of results.setup.filter((c) => c.method === 'add')) {
        const picture = await fetchFile(String(call.args[0]));
        const cell = servedCells[results.pictures.length];
        if (cell) cell.textContent = picture.status === 200 ? 'yes' : String(picture.status);
        results.pictures.push(picture);
      }
      results.thumbnails = [];
      for (const click of results.clicks) {
        results.thumbnails.push(click.imageSrc === null ? null : await fetchFile(click.imageSrc));
      }
    } catch (error) {
      results.probeError = String(error && error.stack || error);
    }
    results.watch = window.pageWatch || {errors: ['page_watch.js did not run'], dialogs: []};
    const output = document.createElement('pre');
    output.id = 'probe-results';
    output.hidden = true;
    output.textContent = JSON.stringify(results);
    const state = document.createElement('p');
    state.textContent = `${(results.clicks || []).length} thumbnails clicked; ` +
        `${results.watch.errors.length} script errors; ${results.watch.dialogs.length} dialogs`;
    document.body.append(state, output);
    document.title = 'probe finished';
  }

  if (document.readyState === 'complete') {
    probe();
  } else {
    window.addEventListener('load', probe);
  }
})();

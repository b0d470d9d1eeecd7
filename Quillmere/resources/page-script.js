// The page script, injected at document end into every main-frame document of the web viewer (the
// page itself and the reader page), in the application world. Through the message handler "qmweb" it
// reports the reading position, the selection and clicks on links that lead nowhere; it offers the page
// functions the application calls: qmRestore, qmScrollTo, qmApply, qmHighlightSelection, qmRemove and
// qmJump.
//
// Highlight offsets count UTF-16 code units over the container text: the data of every text node under
// the element with id "qm-article" (the document body when there is none), in document order.
(function () {
  if (window.__qmweb) return;
  window.__qmweb = true;

  function post(message) {
    try { window.webkit.messageHandlers.qmweb.postMessage(message); } catch (e) {}
  }
  function container() { return document.getElementById('qm-article') || document.body; }
  function scrollRange() {
    var root = document.documentElement;
    return Math.max(0, (root ? root.scrollHeight : 0) - window.innerHeight);
  }
  function currentFraction() {
    var range = scrollRange();
    if (range <= 0) return 0;
    var f = window.scrollY / range;
    return f < 0 ? 0 : (f > 1 ? 1 : f);
  }
  function marksOf(id) {
    var all = document.getElementsByTagName('mark'), found = [];
    for (var i = 0; i < all.length; i++) if (all[i].getAttribute('data-qm') === id) found.push(all[i]);
    return found;
  }

  var ready = false;
  var timer = null;

  var style = document.createElement('style');
  style.textContent =
    'mark.qm-hl{color:inherit;border-radius:3px;padding:0.08em 0}' +
    'mark.qm-key{background:rgba(255, 204, 0, 0.42)}' +
    'mark.qm-confusing{background:rgba(255, 55, 95, 0.30)}' +
    'mark.qm-example{background:rgba(10, 132, 255, 0.28)}';
  (document.head || document.documentElement).appendChild(style);

  window.addEventListener('scroll', function () {
    if (!ready) return;
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(function () {
      timer = null;
      post({ type: 'scroll', f: currentFraction() });
    }, 150);
  }, { passive: true });

  document.addEventListener('selectionchange', function () {
    var selection = window.getSelection();
    post({ type: 'sel', text: selection ? String(selection).slice(0, 4001) : '' });
  });

  // A link to a file on the learner's computer or to an inline page leads nowhere from a web page (the
  // engine drops it without a word); the application is told of the learner's own clicks on one, so that
  // it can say so.
  window.addEventListener('click', function (event) {
    if (!event.isTrusted || event.button !== 0 || event.defaultPrevented) return;
    var link = event.target && event.target.closest ? event.target.closest('a[href]') : null;
    if (!link || link.namespaceURI !== 'http://www.w3.org/1999/xhtml') return;
    var scheme = String(link.protocol || '').toLowerCase();
    if (scheme === 'file:' || scheme === 'data:') post({ type: 'refusedLink' });
  });

  window.qmRestore = function (f) {
    window.scrollTo({ top: f * scrollRange(), behavior: 'instant' });
    ready = true;
  };

  window.qmScrollTo = function (f) {
    window.scrollTo({ top: f * scrollRange(), behavior: 'smooth' });
  };

  // How far from its stored offsets a highlight's text is looked for when the page has changed.
  var nearby = 4000;

  // The container text from start to end, and where its text nodes stand up to end.
  function textUpTo(root, end) {
    var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    var position = 0, nodes = [], node;
    while (position < end && (node = walker.nextNode())) {
      nodes.push({ node: node, at: position });
      position += node.data.length;
    }
    return nodes;
  }

  // Where a stored highlight stands now: its offsets while the text there is its stored text (trimmed,
  // as stored), else the nearest place within `nearby` that holds that text, else nowhere.
  function locate(root, start, end, text) {
    var nodes = textUpTo(root, end), slice = '';
    for (var i = 0; i < nodes.length; i++) {
      var data = nodes[i].node.data, at = nodes[i].at;
      slice += data.substring(Math.max(0, start - at), Math.max(0, Math.min(data.length, end - at)));
    }
    if (slice.trim() === text) return { start: start, end: end, nodes: nodes };
    var all = root.textContent, best = -1;
    var from = all.indexOf(text, Math.max(0, start - nearby));
    while (from !== -1 && from <= start + nearby) {
      if (best < 0 || Math.abs(from - start) < Math.abs(best - start)) best = from;
      if (from > start) break;
      from = all.indexOf(text, from + 1);
    }
    return best < 0 ? null : { start: best, end: best + text.length, nodes: null };
  }

  // Marks the container text from start to end (nodes: its text nodes up to end, when known); the number
  // of pieces marked.
  function mark(root, id, start, end, cls, nodes) {
    nodes = nodes || textUpTo(root, end);
    var parts = [];
    for (var i = 0; i < nodes.length; i++) {
      var length = nodes[i].node.data.length, position = nodes[i].at;
      var from = Math.max(start, position), to = Math.min(end, position + length);
      if (from < to) parts.push({ node: nodes[i].node, from: from - position, to: to - position });
    }
    for (var j = 0; j < parts.length; j++) {
      var piece = parts[j].node;
      if (parts[j].to < piece.data.length) piece.splitText(parts[j].to);
      if (parts[j].from > 0) piece = piece.splitText(parts[j].from);
      var element = document.createElement('mark');
      element.className = 'qm-hl ' + cls;
      element.setAttribute('data-qm', id);
      piece.parentNode.insertBefore(element, piece);
      element.appendChild(piece);
    }
    return parts.length;
  }

  // With the stored text, a highlight is drawn only where the page still holds that text (see locate);
  // the stored offsets themselves are not changed.
  window.qmApply = function (id, start, end, cls, text) {
    var root = container();
    if (!root) return 0;
    if (typeof text !== 'string' || text === '') return mark(root, id, start, end, cls, null);
    var place = locate(root, start, end, text);
    return place ? mark(root, id, place.start, place.end, cls, place.nodes) : 0;
  };

  window.qmHighlightSelection = function (id, cls) {
    var selection = window.getSelection();
    if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return null;
    var range = selection.getRangeAt(0);
    var root = container();
    if (!root || !root.contains(range.commonAncestorContainer)) return null;
    var before = document.createRange();
    before.selectNodeContents(root);
    before.setEnd(range.startContainer, range.startOffset);
    var start = before.toString().length;
    var text = range.toString();
    var end = start + text.length;
    var f = currentFraction();
    window.qmApply(id, start, end, cls);
    selection.removeAllRanges();
    return JSON.stringify({ start: start, end: end, text: text.trim(), f: f });
  };

  window.qmRemove = function (id) {
    var marks = marksOf(id);
    for (var i = 0; i < marks.length; i++) {
      var mark = marks[i], parent = mark.parentNode;
      if (!parent) continue;
      while (mark.firstChild) parent.insertBefore(mark.firstChild, mark);
      parent.removeChild(mark);
      parent.normalize();
    }
  };

  window.qmJump = function (id) {
    var marks = marksOf(id);
    if (marks.length) marks[0].scrollIntoView({ behavior: 'smooth', block: 'center' });
  };
})();

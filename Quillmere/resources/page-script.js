// The page script, injected at document end into every main-frame document of the web viewer (the
// page itself and the reader page), in the application world. It reports the reading position and the
// selection through the message handler "qmweb" and offers the page functions the application calls:
// qmRestore, qmScrollTo, qmApply, qmHighlightSelection, qmRemove and qmJump.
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
    post({ type: 'sel', text: selection ? String(selection).slice(0, 4000) : '' });
  });

  window.qmRestore = function (f) {
    window.scrollTo({ top: f * scrollRange(), behavior: 'instant' });
    ready = true;
  };

  window.qmScrollTo = function (f) {
    window.scrollTo({ top: f * scrollRange(), behavior: 'smooth' });
  };

  window.qmApply = function (id, start, end, cls) {
    var root = container();
    if (!root) return 0;
    var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    var position = 0, parts = [], node;
    while (position < end && (node = walker.nextNode())) {
      var length = node.data.length;
      var from = Math.max(start, position), to = Math.min(end, position + length);
      if (from < to) parts.push({ node: node, from: from - position, to: to - position });
      position += length;
    }
    for (var i = 0; i < parts.length; i++) {
      var piece = parts[i].node;
      if (parts[i].to < piece.data.length) piece.splitText(parts[i].to);
      if (parts[i].from > 0) piece = piece.splitText(parts[i].from);
      var mark = document.createElement('mark');
      mark.className = 'qm-hl ' + cls;
      mark.setAttribute('data-qm', id);
      piece.parentNode.insertBefore(mark, piece);
      mark.appendChild(piece);
    }
    return parts.length;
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

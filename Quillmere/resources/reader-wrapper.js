// The extraction wrapper, evaluated directly after the DOMPurify and Readability libraries in the loaded
// page. It begins with a semicolon so that it stands as a statement of its own after the libraries' text;
// the value of the whole evaluation is its result: the article as JSON text (title, byline, site and the
// sanitised content), or null.
;(function () {
  var XHTML = 'http://www.w3.org/1999/xhtml';

  // Anchors without an href are link targets, not links. Written as <a id="x"/> (DocBook and other
  // XHTML-style generators), each stays open when parsed as HTML and the parser repeats it around every
  // block that follows, so Readability would take the chapter for lists of links. Each target keeps its
  // place, empty, under its first id or name (fragment links still land); its repetitions go.
  function unwrapTargets(doc) {
    var seen = Object.create(null);
    var targets = doc.querySelectorAll('a:not([href])');
    for (var i = 0; i < targets.length; i++) {
      var a = targets[i], parent = a.parentNode;
      if (!parent || a.namespaceURI !== XHTML) continue;
      while (a.lastChild) parent.insertBefore(a.lastChild, a.nextSibling);
      var key = a.getAttribute('id') || a.getAttribute('name') || '';
      if (!key || seen[key]) parent.removeChild(a);
      else seen[key] = true;
    }
  }

  try {
    if (typeof Readability !== 'function' || typeof DOMPurify === 'undefined') return null;
    // Readability works on a copy: the shown page is left as it is.
    var copy = document.cloneNode(true);
    unwrapTargets(copy);
    var article = new Readability(copy).parse();
    if (!article || !article.content) return null;
    var content = DOMPurify.sanitize(article.content, { FORBID_ATTR: ['data-qm'] });
    if (typeof content !== 'string' || !content) return null;
    var text = function (value) { return typeof value === 'string' ? value : ''; };
    return JSON.stringify({
      title: text(article.title) || text(document.title),
      byline: text(article.byline),
      site: text(article.siteName) || location.hostname,
      content: content
    });
  } catch (e) {
    return null;
  }
})();

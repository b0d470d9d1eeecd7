// The extraction wrapper, evaluated directly after the DOMPurify and Readability libraries in the loaded
// page. It begins with a semicolon so that it stands as a statement of its own after the libraries' text;
// the value of the whole evaluation is its result: the article as JSON text (title, byline, site and the
// sanitised content), or null.
;(function () {
  try {
    if (typeof Readability !== 'function' || typeof DOMPurify === 'undefined') return null;
    var article = new Readability(document.cloneNode(true)).parse();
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

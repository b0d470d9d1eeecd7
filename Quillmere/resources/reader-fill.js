// Fills the reader page: run once as the shell's document is ready, it parses the article content in
// place of the placeholder comment <!--qm-content-->. The application appends the call with the content
// as a JSON string.
(function (content) {
  if (window.__qmFilled) return;
  var article = document.getElementById('qm-article');
  if (!article) return;
  var slot = null;
  for (var node = article.firstChild; node; node = node.nextSibling) {
    if (node.nodeType === Node.COMMENT_NODE && node.data === 'qm-content') { slot = node; break; }
  }
  if (!slot) return;
  window.__qmFilled = true;
  var range = document.createRange();
  range.selectNodeContents(article);
  article.replaceChild(range.createContextualFragment(content), slot);
})

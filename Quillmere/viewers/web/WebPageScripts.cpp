#include "viewers/web/WebPageScripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>

const QString pageScript = QStringLiteral(R"JS((function () {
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
)JS");

const QString readerWrapperScript = QStringLiteral(R"JS(;(function () {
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
)JS");

const QString readerPageStyle = QStringLiteral(
    ":root{color-scheme:light dark;--bg:#fbfaf7;--fg:#1d1d1f;--muted:#6e6e73;--rule:#e3e1da;--code:#f1efe9;"
    "--link:#0f7a8a}"
    "@media (prefers-color-scheme: dark){:root{--bg:#1b1c1e;--fg:#e6e6e8;--muted:#98989d;--rule:#323337;"
    "--code:#26272b;--link:#4ac2cc}img{background:#f4f4f2}}"
    "html{background:var(--bg)}"
    "body{margin:0 auto;padding:56px 28px 120px;max-width:700px;color:var(--fg);"
    "font:18px/1.68 ui-serif,\"New York\",\"Iowan Old "
    "Style\",Georgia,serif;-webkit-font-smoothing:antialiased}"
    "header{margin-bottom:36px;padding-bottom:20px;border-bottom:1px solid var(--rule)}"
    "header h1{font-weight:700;font-size:2em;line-height:1.2;font-family:-apple-system,system-ui,sans-serif;"
    "letter-spacing:-0.015em;margin:0 0 10px}"
    "header p{margin:0;color:var(--muted);font:14px -apple-system,system-ui,sans-serif}"
    "h1,h2,h3,h4{font-family:-apple-system,system-ui,sans-serif;line-height:1.25;margin:1.8em 0 0.6em}"
    "h2{font-size:1.45em}"
    "h3{font-size:1.2em}"
    "a{color:var(--link);text-decoration:none}"
    "a:hover{text-decoration:underline}"
    "img,video,svg,picture{max-width:100%;height:auto;border-radius:6px}"
    "figure{margin:1.6em 0}"
    "figcaption{color:var(--muted);font:14px -apple-system,sans-serif;margin-top:6px}"
    "pre,code,kbd,samp{font-family:ui-monospace,\"SF Mono\",Menlo,monospace;font-size:0.82em}"
    "code{background:var(--code);padding:0.12em 0.36em;border-radius:4px}"
    "pre{background:var(--code);padding:16px 18px;border-radius:10px;overflow-x:auto;line-height:1.5}"
    "pre code{background:none;padding:0;font-size:1em}"
    "blockquote{margin:1.4em 0;padding-left:18px;border-left:3px solid var(--rule);color:var(--muted)}"
    "table{border-collapse:collapse;width:100%;font-size:0.9em;display:block;overflow-x:auto}"
    "th,td{border:1px solid var(--rule);padding:6px 10px;text-align:left}"
    "hr{border:none;border-top:1px solid var(--rule);margin:2em 0}"
    "::selection{background:rgba(15, 122, 138, 0.25)}");

const QString readerContentSecurityPolicy = QStringLiteral(
    "script-src 'none'; object-src 'none'; frame-src 'none'; child-src 'none'; worker-src 'none'; "
    "base-uri 'none'; form-action 'none'");

namespace {

QString escapeText(QString text) {
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}

std::optional<QJsonObject> jsonObject(const QVariant& value) {
    if (value.metaType().id() != QMetaType::QString) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

// A JSON number that is a whole number within the exact range of a double.
std::optional<qint64> integerOf(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > double(SelectionInfo::maxOffset))
        return std::nullopt;
    return qint64(d);
}

} // namespace

std::optional<Article> Article::decode(const QVariant& value) {
    const auto object = jsonObject(value);
    if (!object) return std::nullopt;
    const QJsonValue title = object->value(QLatin1String("title"));
    const QJsonValue byline = object->value(QLatin1String("byline"));
    const QJsonValue site = object->value(QLatin1String("site"));
    const QJsonValue content = object->value(QLatin1String("content"));
    if (!title.isString() || !byline.isString() || !site.isString() || !content.isString())
        return std::nullopt;
    return Article{title.toString(), byline.toString(), site.toString(), content.toString()};
}

std::optional<SelectionInfo> SelectionInfo::decode(const QVariant& value) {
    const auto object = jsonObject(value);
    if (!object) return std::nullopt;
    const auto start = integerOf(object->value(QLatin1String("start")));
    const auto end = integerOf(object->value(QLatin1String("end")));
    const QJsonValue text = object->value(QLatin1String("text"));
    const QJsonValue f = object->value(QLatin1String("f"));
    if (!start || !end || !text.isString() || !f.isDouble()) return std::nullopt;
    if (*start < 0 || *start >= *end) return std::nullopt;
    const double fraction = f.toDouble();
    if (!std::isfinite(fraction)) return std::nullopt;
    SelectionInfo info;
    info.start = *start;
    info.end = *end;
    info.text = text.toString();
    if (info.text.size() > info.end - info.start) return std::nullopt;
    info.f = std::clamp(fraction, 0.0, 1.0);
    return info;
}

namespace {
QString readerPage(const Article& article, const QString& content) {
    QStringList meta;
    for (const QString& part : {article.site, article.byline}) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty()) meta.append(escapeText(trimmed));
    }
    const QString metaLine = meta.join(QStringLiteral(" \u00B7 "));
    const QString title = escapeText(article.title);

    QString html;
    html.reserve(content.size() + readerPageStyle.size() + 1024);
    html += QStringLiteral("<!doctype html>\n<html><head><meta charset=\"utf-8\">\n");
    html += QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"") +
            readerContentSecurityPolicy + QStringLiteral("\">\n");
    html +=
        QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
    html += title;
    html += QStringLiteral("</title>\n<style>") + readerPageStyle +
            QStringLiteral("</style></head>\n<body>\n  <article id=\"qm-article\">\n    <header><h1>");
    html += title;
    html += QStringLiteral("</h1>");
    if (!metaLine.isEmpty()) html += QStringLiteral("<p>") + metaLine + QStringLiteral("</p>");
    html += QStringLiteral("</header>\n    ");
    html += content;
    html += QStringLiteral("\n  </article>\n</body></html>");
    return html;
}
} // namespace

QString readerHTML(const Article& article) {
    return readerPage(article, article.content);
}

QString readerShellHTML(const Article& article) {
    return readerPage(article, QStringLiteral("<!--qm-content-->"));
}

QString readerFillScript(const QString& content) {
    return QStringLiteral(R"JS((function (content) {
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
})()JS") + jsString(content) +
           QStringLiteral(");\n");
}

QString jsString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // "[" + the string literal + "]"
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

std::optional<QString> jsNumber(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QString> jsId(const QUuid& id) {
    if (id.isNull()) return std::nullopt;
    return jsString(uuidText(id));
}

namespace {
std::optional<QString> fractionCall(const char* function, double fraction) {
    if (!std::isfinite(fraction)) return std::nullopt;
    const auto number = jsNumber(std::clamp(fraction, 0.0, 1.0));
    return QString::fromLatin1(function) + QLatin1Char('(') + *number + QStringLiteral(");");
}
std::optional<QString> idCall(const char* function, const QUuid& id) {
    const auto text = jsId(id);
    if (!text) return std::nullopt;
    return QString::fromLatin1(function) + QLatin1Char('(') + *text + QStringLiteral(");");
}
} // namespace

std::optional<QString> qmRestoreCall(double fraction) {
    return fractionCall("qmRestore", fraction);
}
std::optional<QString> qmScrollToCall(double fraction) {
    return fractionCall("qmScrollTo", fraction);
}
std::optional<QString> qmJumpCall(const QUuid& id) {
    return idCall("qmJump", id);
}
std::optional<QString> qmRemoveCall(const QUuid& id) {
    return idCall("qmRemove", id);
}

std::optional<QString> qmHighlightSelectionCall(const QUuid& id, const QString& className) {
    const auto text = jsId(id);
    if (!text) return std::nullopt;
    return QStringLiteral("qmHighlightSelection(") + *text + QStringLiteral(", ") + jsString(className) +
           QStringLiteral(");");
}

std::optional<QString> qmApplyCall(const QUuid& id, qint64 start, qint64 end, const QString& className) {
    const auto text = jsId(id);
    if (!text || start < 0 || start >= end || end > SelectionInfo::maxOffset) return std::nullopt;
    return QStringLiteral("qmApply(") + *text + QStringLiteral(", ") + QString::number(start) +
           QStringLiteral(", ") + QString::number(end) + QStringLiteral(", ") + jsString(className) +
           QStringLiteral(");");
}

// The player page script: turns the video site's watch page into a bare player. Injected at document
// creation into the main frame, in the application world (the page's own scripts cannot see it).
// The controller replaces the marker below with a JSON object:
//   { videoID, watchURL, domain, consentHost, signInPath, resumeFrom, endMargin }
// The consent host and the site's sign-in page are passed through untouched: no style, no guard.
(function () {
  if (window.__qm) return;
  var config = /*QM_CONFIG*/ null;
  if (!config || typeof config.videoID !== 'string') return;
  var VIDEO_ID = config.videoID;

  var state = { a: null, b: null, rate: 1, hold: true };
  window.__qm = state;

  var STYLE_ID = 'qm-style';
  var hidden = [
    // site header and side guide
    'ytd-masthead', '#masthead-container', '#guide', 'tp-yt-app-drawer', 'ytd-mini-guide-renderer',
    // page content around the player
    '#secondary', '#below', '#comments', '#related', '#chat-container',
    'ytd-engagement-panel-section-list-renderer', 'ytd-merch-shelf-renderer', 'ytd-reel-shelf-renderer',
    'ytd-rich-grid-renderer', 'ytd-browse', 'ytd-search',
    // end screens and suggestions
    '.ytp-endscreen-content', '.html5-endscreen', '.ytp-ce-element', '.ytp-autonav-endscreen-upnext-container',
    '.ytp-pause-overlay', '.ytp-suggested-action', '.ytp-fullscreen-grid',
    // cards, branding and the paid-content overlay
    '.ytp-cards-teaser', '.ytp-cards-button', '.ytp-paid-content-overlay', '.iv-branding', '.ytp-youtube-button',
    // the player's own controls
    '.ytp-chrome-top', '.ytp-chrome-bottom', '.ytp-gradient-top', '.ytp-gradient-bottom', '.ytp-play-button',
    '.ytp-time-display', '.ytp-next-button', '.ytp-prev-button', '.ytp-miniplayer-button', '.ytp-size-button',
    '.ytp-fullscreen-button', '.ytp-autonav-toggle-button-container', '.ytp-autonav-toggle', '.ytp-bezel',
    '.ytp-doubletap-ui-legacy',
    // mini player and hover previews
    'ytd-miniplayer', '.ytp-miniplayer-ui', 'ytd-video-preview', '#inline-preview-player', '#video-preview'
  ];
  var css =
    'html, body { background: #000 !important; overflow: hidden !important; }\n' +
    hidden.join(', ') + ' { display: none !important; }\n' +
    '#movie_player { position: fixed !important; inset: 0 !important; width: 100vw !important;' +
    ' height: 100vh !important; z-index: 2147483000 !important; background: #000 !important; }\n' +
    '.html5-video-container { width: 100% !important; height: 100% !important; }\n' +
    'video.html5-main-video { width: 100% !important; height: 100% !important; left: 0 !important;' +
    ' top: 0 !important; object-fit: contain !important; }\n';

  function onSite(host) {
    host = String(host).toLowerCase();
    var d = String(config.domain).toLowerCase();
    return d.length > 0 && (host === d || host.slice(-(d.length + 1)) === '.' + d);
  }
  // A page of the site that is neither its consent page nor its sign-in page.
  function guarded(at) {
    return onSite(at.hostname) && at.hostname.toLowerCase() !== String(config.consentHost).toLowerCase() &&
        at.pathname !== config.signInPath;
  }
  function here() {
    try { return new URL(window.location.href); } catch (e) { return null; }
  }

  function addStyle() {
    var at = here();
    if (!at || !guarded(at) || at.pathname !== '/watch') return;
    if (document.getElementById(STYLE_ID)) return;
    var parent = document.head || document.documentElement;
    if (!parent) return;
    var style = document.createElement('style');
    style.id = STYLE_ID;
    style.textContent = css;
    parent.appendChild(style);
  }
  addStyle();
  document.addEventListener('DOMContentLoaded', addStyle);

  window.__qmVideo = function () {
    return document.querySelector('video.html5-main-video') || document.querySelector('video') || null;
  };
  window.__qmIsAd = function () {
    var player = document.getElementById('movie_player');
    return !!(player && player.classList.contains('ad-showing'));
  };

  // Nothing plays, and no sound starts, until the learner asks for it.
  document.addEventListener('play', function (event) {
    var target = event.target;
    if (state.hold && target && target.tagName === 'VIDEO') target.pause();
  }, true);
  function release() { state.hold = false; }
  document.addEventListener('pointerdown', release, true);
  document.addEventListener('keydown', release, true);

  // Where the learner was in this video: the start this document was asked for, then each report.
  var lastTime = 0;
  var lastDuration = 0;
  (function () {
    var at = here();
    var start = at && at.pathname === '/watch' && at.searchParams.get('v') === VIDEO_ID ?
        /^(\d+)s?$/.exec(at.searchParams.get('t') || '') : null;
    if (start) lastTime = Number(start[1]);
  })();
  function watchAddress() {
    var t = Math.floor(lastTime);
    var nearEnd = lastDuration > 0 && !(lastTime < lastDuration - config.endMargin);
    return config.watchURL + (t > config.resumeFrom && !nearEnd ? '&t=' + t + 's' : '');
  }

  // Keeps the page on this video: on-site pages other than its watch page are replaced by it, at the
  // place the learner had reached.
  function guardLocation() {
    try {
      var at = here();
      if (!at || !guarded(at)) return false;
      var v = at.searchParams.get('v') || '';
      if (at.pathname !== '/watch' || (v !== '' && v !== VIDEO_ID)) {
        window.location.replace(watchAddress());
        return true;
      }
    } catch (e) {}
    return false;
  }

  // A file cut short makes the engine jump to its end without any seek: that is told as such, and the
  // place reached before the jump stays the learner's place.
  var seeked = false;
  var previousTime = null;
  var previousWall = 0;
  var cutAt = null;
  document.addEventListener('seeking', function (event) {
    if (event.target && event.target.tagName === 'VIDEO') {
      seeked = true;
      cutAt = null;
    }
  }, true);
  function noteJump(video, ad) {
    var wall = performance.now();
    if (previousTime !== null && !seeked && !ad && video.ended && cutAt === null) {
      var played = (wall - previousWall) / 1000 * Math.max(video.playbackRate, 1);
      if (video.currentTime - previousTime > played + 1.5) cutAt = previousTime;
    }
    seeked = false;
    previousTime = video.currentTime;
    previousWall = wall;
  }

  // Tells the controller when a new document (with the defaults above) speaks.
  var documentMark = performance.timeOrigin + Math.random();
  var lastSize = '';
  function poll() {
    addStyle();
    if (guardLocation()) return;
    var size = window.innerWidth + 'x' + window.innerHeight;
    if (size !== lastSize) {
      lastSize = size;
      try { window.dispatchEvent(new Event('resize')); } catch (e) {}
    }
    var video = window.__qmVideo();
    if (!video) return;
    var ad = window.__qmIsAd();
    if (state.hold && !video.paused) video.pause();
    if (!ad) {
      if (Math.abs(video.playbackRate - state.rate) > 0.01) video.playbackRate = state.rate;
      if (typeof state.a === 'number' && typeof state.b === 'number' &&
          (video.currentTime >= state.b || video.currentTime < state.a - 1)) {
        video.currentTime = state.a;
      }
    }
    noteJump(video, ad);
    if (!ad && cutAt === null && isFinite(video.duration) && video.duration > 0) {
      lastTime = video.currentTime;
      lastDuration = video.duration;
    }
    try {
      var button = document.querySelector('.ytp-subtitles-button');
      var message = {
        t: video.currentTime,
        d: isFinite(video.duration) ? video.duration : 0,
        paused: video.paused,
        ad: ad,
        muted: video.muted,
        cc: !!button && button.getAttribute('aria-pressed') === 'true',
        ccAvailable: !!button && button.getAttribute('aria-disabled') !== 'true',
        doc: documentMark
      };
      if (video.error && typeof video.error.code === 'number') {
        message.error = video.error.code;
        // The engine's own words tell a file it cannot read from one it could not fetch.
        message.errorDetail = String(video.error.message || '').slice(0, 200);
      }
      if (cutAt !== null) message.cutAt = cutAt;
      window.webkit.messageHandlers.qm.postMessage(message);
    } catch (e) {}
  }
  setInterval(poll, 250);
})();

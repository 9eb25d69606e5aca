/* Lumora Pro web gallery: the index page's thumbnail browser.
 *
 * The index defines galleryarray (one entry per image: thumbnail, title, caption, preview,
 * page) and the variables style, cur, th, tw, ph, pw and showThumbName, then calls initiate().
 * Titles and captions are shown as text, never as markup. Plain ES5, no libraries.
 */

var lumoraThumbs = null;
var lumoraPreview = null;
var lumoraCaption = null;

function lumoraElement(tag, id, className) {
  var element = document.createElement(tag);
  if (id) {
    element.id = id;
  }
  if (className) {
    element.className = className;
  }
  return element;
}

/* A link to the image's page around one of its pictures, titled by the image's title. */
function lumoraPicture(entry, source) {
  var link = lumoraElement("a");
  link.href = entry[4];
  var image = lumoraElement("img");
  image.src = source;
  image.alt = entry[1];
  image.title = entry[1];
  link.appendChild(image);
  return link;
}

function lumoraSetText(element, text) {
  while (element.firstChild) {
    element.removeChild(element.firstChild);
  }
  element.appendChild(document.createTextNode(text));
}

/* The "image" parameter of the page's address, counted from 1; 1 when it is missing or wrong. */
function lumoraStartImage() {
  var query = window.location.search.substring(1).split("&");
  for (var i = 0; i < query.length; i++) {
    var pair = query[i].split("=");
    if (pair[0] === "image" && pair.length > 1) {
      var number = parseInt(pair[1], 10);
      if (!isNaN(number) && number >= 1 && number <= galleryarray.length) {
        return number;
      }
    }
  }
  return 1;
}

function lumoraSelect(number) {
  if (galleryarray.length === 0) {
    return;
  }
  if (number < 1) {
    number = 1;
  }
  if (number > galleryarray.length) {
    number = galleryarray.length;
  }
  cur = number;
  var entry = galleryarray[number - 1];
  lumoraSetText(document.getElementById("cur"), String(number));
  var link = lumoraPicture(entry, entry[3]);
  var image = link.firstChild;
  image.style.maxWidth = pw + "px";
  image.style.maxHeight = ph + "px";
  while (lumoraPreview.firstChild) {
    lumoraPreview.removeChild(lumoraPreview.firstChild);
  }
  lumoraPreview.appendChild(link);
  lumoraSetText(lumoraCaption, entry[2]);
  var cells = lumoraThumbs.getElementsByTagName("div");
  for (var i = 0; i < cells.length; i++) {
    cells[i].className = (i === number - 1) ? "thumb current" : "thumb";
  }
}

function lumoraThumb(index) {
  var entry = galleryarray[index];
  var cell = lumoraElement("div", null, "thumb");
  var link = lumoraPicture(entry, entry[0]);
  link.onclick = function (event) {
    lumoraSelect(index + 1);
    if (event && event.preventDefault) {
      event.preventDefault();
    }
    return false;
  };
  cell.appendChild(link);
  if (showThumbName) {
    var name = lumoraElement("span", null, "thumbname");
    lumoraSetText(name, entry[1]);
    cell.appendChild(name);
  }
  cell.style.width = tw + "px";
  return cell;
}

/* Fits the layout to the window: thumbnails in a column beside the preview (style 1), in a row
 * above it (style 2), or a grid alone (style 3). */
function checkSize() {
  if (!lumoraThumbs) {
    return;
  }
  var width = window.innerWidth || document.documentElement.clientWidth;
  var height = window.innerHeight || document.documentElement.clientHeight;
  if (style === 1) {
    lumoraThumbs.style.height = Math.max(th, height - 120) + "px";
    lumoraThumbs.style.width = (tw + 30) + "px";
  } else if (style === 2) {
    lumoraThumbs.style.width = Math.max(tw, width - 40) + "px";
    lumoraThumbs.style.height = (th + 40) + "px";
  } else {
    lumoraThumbs.style.width = Math.max(tw, width - 40) + "px";
    lumoraThumbs.style.height = "auto";
  }
  if (lumoraPreview) {
    lumoraPreview.style.maxWidth = Math.min(pw, Math.max(100, width - 60)) + "px";
  }
}

function lumoraKey(event) {
  event = event || window.event;
  var key = event.keyCode || event.which;
  if (key === 37 || key === 38) {
    lumoraSelect(cur - 1);
  } else if (key === 39 || key === 40) {
    lumoraSelect(cur + 1);
  } else if (key === 36) {
    lumoraSelect(1);
  } else if (key === 35) {
    lumoraSelect(galleryarray.length);
  } else {
    return true;
  }
  if (event.preventDefault) {
    event.preventDefault();
  }
  return false;
}

function initiate() {
  var styleClass = style === 2 ? "style2" : (style === 3 ? "style3" : "style1");
  var gallery = lumoraElement("div", "gallery", styleClass);
  lumoraThumbs = lumoraElement("div", "thumbs");
  lumoraPreview = lumoraElement("div", "preview");
  lumoraCaption = lumoraElement("div", "caption");
  for (var i = 0; i < galleryarray.length; i++) {
    lumoraThumbs.appendChild(lumoraThumb(i));
  }
  gallery.appendChild(lumoraThumbs);
  if (style !== 3) {
    var main = lumoraElement("div", "main");
    main.appendChild(lumoraPreview);
    main.appendChild(lumoraCaption);
    gallery.appendChild(main);
  }
  var scripts = document.getElementsByTagName("script");
  var last = scripts[scripts.length - 1];
  last.parentNode.insertBefore(gallery, last.nextSibling);
  lumoraSetText(document.getElementById("total"), String(galleryarray.length));
  document.onkeydown = lumoraKey;
  checkSize();
  lumoraSelect(lumoraStartImage());
}

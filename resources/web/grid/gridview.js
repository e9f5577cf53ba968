// The presence grid: one round tile per user, driven by the native
// "GridView" object. Names and status texts are put into the page as text.
// The tile order is kept incrementally: a change of a few users moves only
// their tiles to their new places. The tiles are placed by their place in
// that order (each moved by a transform), not by the page's flow, so that a
// tile that moves or changes does not make the page lay itself out again.
var GridView = null;
var g_sort_by = 1;
var g_has_names = 1;
var g_has_pm = 0;
var g_drop_data = '';

// id -> {el, name, jabber, phone, key}; key is what the tile was placed by.
var g_users = {};
// The tile ids in page order, valid for g_sorted_by.
var g_order = [];
var g_sorted_by = null;
var g_dirty = {};
var g_dirty_count = 0;
var g_last_clicked = null;
var g_layout = '';
// The cells the tiles are placed in (see applyLayout), and the grid's height.
var g_cols = 1;
var g_cell_width = 102;
var g_cell_height = 157;
var g_grid_height = -1;

function Debug(text) {
    if (GridView)
        GridView.Debug(String(text));
}

function grid() {
    return document.getElementById('grid');
}

function rankOf(u) {
    if (u.jabber > 0)
        return 0;
    return u.phone > 0 ? 1 : 2;
}

function keyOf(u, id) {
    return {rank: rankOf(u), name: u.name, id: id, num: Number(id)};
}

function compareText(a, b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

function compareKeys(a, b, by) {
    if (by === 0) {
        if (a.rank !== b.rank)
            return a.rank - b.rank;
        return compareText(a.name, b.name) || compareText(a.id, b.id);
    }
    if (by === 1)
        return compareText(a.name, b.name) || compareText(a.id, b.id);
    if (a.num !== b.num && !(isNaN(a.num) && isNaN(b.num))) {
        if (isNaN(a.num))
            return 1;
        if (isNaN(b.num))
            return -1;
        return a.num - b.num;
    }
    return compareText(a.id, b.id);
}

// First position in g_order whose key is not before the key.
function lowerBound(key, by) {
    var lo = 0, hi = g_order.length;
    while (lo < hi) {
        var mid = (lo + hi) >> 1;
        if (compareKeys(g_users[g_order[mid]].key, key, by) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

function markDirty(id) {
    if (!g_dirty[id]) {
        g_dirty[id] = true;
        ++g_dirty_count;
    }
}

function normalisedStatusText(pm) {
    return String(pm).toLowerCase() === 'do not disturb' ? 'DND' : String(pm);
}

function makeTile(id) {
    var e = document.createElement('div');
    e.id = id;
    e.className = 'user-container';
    e.draggable = true;
    var avatar = document.createElement('div');
    avatar.className = 'user';
    var shade = document.createElement('div');
    shade.className = 'shade';
    var ext = document.createElement('div');
    ext.className = 'ext';
    ext.textContent = '#' + id;
    var corner = document.createElement('div');
    corner.className = 'corner';
    var mobile = document.createElement('div');
    mobile.className = 'mobile';
    var call = document.createElement('div');
    call.className = 'call-control';
    call.title = 'Call';
    var chat = document.createElement('div');
    chat.className = 'chat-control';
    chat.title = 'Chat';
    avatar.appendChild(shade);
    avatar.appendChild(ext);
    avatar.appendChild(corner);
    avatar.appendChild(mobile);
    e.appendChild(avatar);
    e.appendChild(call);
    e.appendChild(chat);
    var name = document.createElement('div');
    name.className = 'username';
    var pm = document.createElement('div');
    pm.className = 'pm';
    e.appendChild(name);
    e.appendChild(pm);
    call.addEventListener('click', function (ev) {
        ev.stopPropagation();
        if (GridView)
            GridView.OnClick(id, 1);
    });
    chat.addEventListener('click', function (ev) {
        ev.stopPropagation();
        if (GridView)
            GridView.OnClick(id, 2);
    });
    e.addEventListener('click', function (ev) {
        ev.stopPropagation();
        onTileClick(id, ev);
    });
    e.addEventListener('dblclick', function (ev) {
        ev.stopPropagation();
        if (GridView)
            GridView.OnDoubleClick(id);
    });
    e.addEventListener('contextmenu', function (ev) {
        ev.preventDefault();
        ev.stopPropagation();
        if (!e.classList.contains('selected'))
            selectOnly(id);
        if (GridView)
            GridView.OnRightClick(selectionString(), String(ev.screenX), String(ev.screenY));
    });
    e.addEventListener('dragstart', function (ev) {
        if (!e.classList.contains('selected'))
            selectOnly(id);
        var names = selectedTiles().map(function (t) { return g_users[t.id] ? g_users[t.id].name : t.id; });
        ev.dataTransfer.setData('text/plain', names.join(', '));
        ev.dataTransfer.setData('text/html', selectionString());
        ev.dataTransfer.setData('text/uri-list', '');
    });
    e.addEventListener('dragover', function (ev) {
        ev.preventDefault();
        showTransferOverlay(id, ev);
    });
    e.addEventListener('dragleave', function () {
        removeOverlays();
    });
    e.addEventListener('drop', function (ev) {
        ev.preventDefault();
        var zone = dropZone(id, ev);
        removeOverlays();
        if (GridView)
            GridView.Transfer(id, ev.dataTransfer.getData('text/plain'), zone, String(ev.screenX), String(ev.screenY));
    });
    return e;
}

function updateUser(id, name, jabber_status, phone_status, image, pm, set_margin, isMobile) {
    id = String(id);
    var u = g_users[id];
    var place = false;
    if (!u) {
        // shown: what the tile's display says (kept here: the placing reads it for every tile).
        u = {el: makeTile(id), name: '', jabber: 0, phone: 0, key: null, x: null, y: null, parked: false, shown: false};
        g_users[id] = u;
        grid().appendChild(u.el);
        g_order.push(id);
        u.key = keyOf({jabber: -1, phone: -1, name: ''}, id);
        g_sorted_by = null; // a new tile at the end: the order needs a full pass
        place = true;
    }
    var e = u.el;
    name = String(name);
    jabber_status = Number(jabber_status);
    phone_status = Number(phone_status);
    if (u.name !== name || rankOf(u) !== rankOf({jabber: jabber_status, phone: phone_status}))
        markDirty(id);
    u.name = name;
    u.jabber = jabber_status;
    u.phone = phone_status;

    var text = normalisedStatusText(pm);
    var corner = e.querySelector('.corner');
    var cls = 'corner';
    if (phone_status === 2 || phone_status === 3) {
        cls += ' corner-busy-on-phone';
    } else if (phone_status === 4) {
        cls += ' corner-dnd';
    } else if (jabber_status === 0) {
        if (text === '')
            text = 'Offline';
    } else if (jabber_status === 1) {
        cls += ' corner-online';
        if (text === '')
            text = 'Online';
    } else if (jabber_status === 2) {
        cls += ' corner-away';
    } else if (jabber_status === 3) {
        cls += ' corner-dnd';
    } else if (jabber_status === 4) {
        cls += ' corner-busy';
    }
    corner.className = cls;
    e.querySelector('.pm').textContent = g_has_pm ? text : '';
    e.querySelector('.username').textContent = g_has_names ? name : '';
    e.querySelector('.mobile').className = Number(isMobile) === 1 ? 'mobile on' : 'mobile';
    e.querySelector('.user').style.backgroundImage = 'url(' + JSON.stringify(String(image)) + ')';
    if (!u.shown) {
        e.style.display = 'block';
        u.shown = true;
        place = true;
    }
    if (Number(set_margin) === 1)
        applyLayout();
    if (place && !g_bulk)
        placeTiles();
    return true;
}

// Many tiles at once (updateUsers): placed once at the end.
var g_bulk = false;

function updateUsers(json, hasNames, hasPM) {
    g_has_names = Number(hasNames);
    g_has_pm = Number(hasPM);
    var records = JSON.parse(json);
    g_bulk = true;
    for (var i = 0; i < records.length; ++i) {
        var r = records[i];
        updateUser(r.extension, r.name, r.jabberStatus, r.phoneStatus, r.path, r.pm, 0, r.isMobile);
    }
    g_bulk = false;
    window.dispatchEvent(new Event('resize'));
    placeTiles();
}

// Every shown tile in its cell by its place in the order. Only the tiles in
// view (and a screen above and below) are placed and drawn: the others are
// parked out of the page's layout and drawing, so that a move of one tile
// past thousands touches no more than a few screenfuls, and the page draws
// those alone. Only tiles whose cell changed are touched.
var g_view_top = 0;
var g_view_height = 0;

function placeTiles() {
    var shown = 0;
    var above = g_view_top - g_view_height - g_cell_height;
    var below = g_view_top + 2 * g_view_height + g_cell_height;
    for (var i = 0; i < g_order.length; ++i) {
        var u = g_users[g_order[i]];
        if (!u.shown)
            continue;
        var x = (shown % g_cols) * g_cell_width;
        u.row = Math.floor(shown / g_cols);
        var y = u.row * g_cell_height;
        ++shown;
        var near = y >= above && y <= below;
        if (!near) {
            if (!u.parked) {
                u.parked = true;
                u.el.classList.add('parked');
            }
            continue;
        }
        if (u.x !== x || u.y !== y) {
            u.x = x;
            u.y = y;
            u.el.style.transform = 'translate(' + x + 'px,' + y + 'px)';
        }
        if (u.parked) {
            u.parked = false;
            u.el.classList.remove('parked');
        }
    }
    var height = Math.ceil(shown / g_cols) * g_cell_height;
    if (height !== g_grid_height) {
        g_grid_height = height;
        grid().style.height = height + 'px';
    }
}

function onScroll() {
    g_view_top = window.scrollY;
    placeTiles();
}

function hideUser(id) {
    var u = g_users[String(id)];
    if (u && u.shown) {
        u.el.style.display = 'none';
        u.shown = false;
        placeTiles();
    }
}

function hideAll() {
    for (var id in g_users) {
        g_users[id].el.style.display = 'none';
        g_users[id].shown = false;
    }
    placeTiles();
}

function clear() {
    var g = grid();
    while (g.firstChild)
        g.removeChild(g.firstChild);
    g_users = {};
    g_order = [];
    g_sorted_by = null;
    g_dirty = {};
    g_dirty_count = 0;
    g_last_clicked = null;
    placeTiles();
}

// The ids in the order of the current sort setting.
function sort() {
    var by = g_sort_by;
    var ids = Object.keys(g_users);
    var keys = {};
    ids.forEach(function (id) { keys[id] = keyOf(g_users[id], id); });
    ids.sort(function (a, b) { return compareKeys(keys[a], keys[b], by); });
    return ids;
}

function fullSort() {
    var ids = sort();
    ids.forEach(function (id) {
        var u = g_users[id];
        u.key = keyOf(u, id);
    });
    g_order = ids;
    g_sorted_by = g_sort_by;
    placeTiles();
}

function sortUsers() {
    var by = g_sort_by;
    var changed = Object.keys(g_dirty);
    g_dirty = {};
    g_dirty_count = 0;
    if (g_sorted_by !== by || changed.length * 8 > g_order.length) {
        fullSort();
        return;
    }
    changed.forEach(function (id) {
        var u = g_users[id];
        if (!u)
            return;
        // Out of the order by the key it was placed with, in again by its new one.
        var at = lowerBound(u.key, by);
        while (at < g_order.length && g_order[at] !== id)
            ++at;
        if (at < g_order.length)
            g_order.splice(at, 1);
        u.key = keyOf(u, id);
        var to = lowerBound(u.key, by);
        g_order.splice(to, 0, id);
    });
    if (changed.length)
        placeTiles();
}

// Selection and keys. The tiles in the page's order (where they show; the
// document keeps them in the order they came in).
function tiles() {
    return g_order.map(function (id) { return g_users[id].el; });
}

function visibleTiles() {
    return tiles().filter(function (t) { return t.style.display !== 'none'; });
}

function selectedTiles() {
    return tiles().filter(function (t) { return t.classList.contains('selected'); });
}

function selectOnly(id) {
    selectedTiles().forEach(function (t) { t.classList.remove('selected'); });
    var u = g_users[id];
    if (u)
        u.el.classList.add('selected');
    g_last_clicked = id;
}

function onTileClick(id, ev) {
    var u = g_users[id];
    if (!u)
        return;
    if (ev.shiftKey && g_last_clicked && g_users[g_last_clicked]) {
        var list = visibleTiles();
        var a = list.indexOf(g_users[g_last_clicked].el);
        var b = list.indexOf(u.el);
        if (a > b) {
            var t = a;
            a = b;
            b = t;
        }
        for (var i = a; i <= b; ++i)
            list[i].classList.add('selected');
        return;
    }
    if (ev.ctrlKey || ev.metaKey) {
        u.el.classList.add('selected');
        g_last_clicked = id;
        return;
    }
    selectOnly(id);
}

function selectionString() {
    return selectedTiles().map(function (t) { return 'user | ' + t.id; }).join(' || ');
}

function getSelectedExtensions() {
    return selectedTiles().map(function (t) { return t.id; }).join(' | ');
}

function columns() {
    return Math.max(1, Math.floor(window.innerWidth / 102));
}

function onKey(ev) {
    var list = visibleTiles();
    if (!list.length)
        return;
    var step = 0;
    if (ev.key === 'ArrowLeft')
        step = -1;
    else if (ev.key === 'ArrowRight')
        step = 1;
    else if (ev.key === 'ArrowUp')
        step = -columns();
    else if (ev.key === 'ArrowDown')
        step = columns();
    var current = selectedTiles().filter(function (t) { return t.style.display !== 'none'; });
    if (!current.length) {
        selectOnly(list[0].id);
        return;
    }
    if (!step)
        return;
    ev.preventDefault();
    var at = list.indexOf(g_users[g_last_clicked] ? g_users[g_last_clicked].el : current[0]);
    var to = Math.min(list.length - 1, Math.max(0, at + step));
    selectOnly(list[to].id);
    scrollToTile(g_users[list[to].id]);
}

// Brings a tile's row into view (a parked tile is not in the page's drawing:
// its place comes from the order).
function scrollToTile(u) {
    if (!u || u.row === undefined)
        return;
    var y = u.row * g_cell_height;
    if (y < g_view_top)
        window.scrollTo(0, y);
    else if (y + g_cell_height > g_view_top + g_view_height)
        window.scrollTo(0, y + g_cell_height - g_view_height);
}

// The transfer overlay.
function tilePoint(id, ev) {
    var r = g_users[id].el.querySelector('.user').getBoundingClientRect();
    return {x: ev.clientX - r.left - 9, y: ev.clientY - r.top - 9};
}

function dropZone(id, ev) {
    var p = tilePoint(id, ev);
    return p.x + p.y < 72 ? 0 : 1;
}

function removeOverlays() {
    Array.prototype.slice.call(document.querySelectorAll('.transfer')).forEach(function (o) {
        o.parentNode.removeChild(o);
    });
}

function showTransferOverlay(id, ev) {
    if (g_drop_data.indexOf('transfer_call') !== 0) {
        removeOverlays();
        return;
    }
    var avatar = g_users[id].el.querySelector('.user');
    var overlay = avatar.querySelector('.transfer');
    if (!overlay) {
        removeOverlays();
        overlay = document.createElement('div');
        overlay.className = 'transfer';
        var blind = document.createElement('div');
        blind.className = 'blind';
        blind.appendChild(document.createElement('span')).textContent = 'BLIND';
        var atxfer = document.createElement('div');
        atxfer.className = 'atxfer';
        atxfer.appendChild(document.createElement('span')).textContent = 'ATXFER';
        overlay.appendChild(blind);
        overlay.appendChild(atxfer);
        avatar.appendChild(overlay);
    }
    var zone = dropZone(id, ev);
    overlay.querySelector('.blind').classList.toggle('up', zone === 0);
    overlay.querySelector('.atxfer').classList.toggle('up', zone === 1);
}

function onDropEnter(data) {
    g_drop_data = String(data);
}

function onDropFinished() {
    g_drop_data = '';
    removeOverlays();
}

// Layout: the columns share the width; the remainder goes into the margins.
// The width is read when the window's size changes: reading it makes the
// page lay itself out at once, which a tile's update must not cause.
var g_width = 0;

function onResize() {
    g_width = window.innerWidth;
    g_view_height = window.innerHeight;
    applyLayout();
    placeTiles();
}

function applyLayout() {
    var width = g_width;
    var cols = Math.max(1, Math.floor(width / 102));
    var rest = width % 102;
    var dx = Math.floor(rest / (2 * cols)) + 3;
    var b = g_has_names ? 30 : 5;
    var spare = rest % (2 * cols);
    var layout = [cols, dx, b, Math.ceil(spare / 2), Math.floor(spare / 2)].join(' ');
    // Unchanged margins are not written again: a new rule restyles every tile.
    if (layout === g_layout)
        return;
    g_layout = layout;
    // A tile's cell: the tile with its margins (see the rule below).
    g_cols = cols;
    g_cell_width = 90 + 2 * dx;
    g_cell_height = 5 + 122 + b;
    placeTiles();
    var sheet = document.getElementById('tile-margins');
    if (!sheet) {
        sheet = document.createElement('style');
        sheet.id = 'tile-margins';
        document.head.appendChild(sheet);
    }
    sheet.textContent = '.user-container{margin:5px ' + dx + 'px ' + b + 'px ' + dx + 'px;}';
    var g = grid();
    g.style.marginLeft = Math.ceil(spare / 2) + 'px';
    g.style.marginRight = Math.floor(spare / 2) + 'px';
}

document.addEventListener('DOMContentLoaded', function () {
    document.addEventListener('keydown', onKey);
    document.getElementById('container').addEventListener('click', function () {
        selectedTiles().forEach(function (t) { t.classList.remove('selected'); });
    });
    window.addEventListener('resize', onResize);
    window.addEventListener('scroll', onScroll, {passive: true});
    onResize();
    if (typeof qt !== 'undefined' && qt.webChannelTransport) {
        new QWebChannel(qt.webChannelTransport, function (channel) {
            GridView = channel.objects.GridView;
        });
    }
});

// The chat side panel: one entry per conversation, driven by the chat window.
// Every name and message is put into the page as text.
var SidePanel = null;

function Debug(text) {
    if (SidePanel)
        SidePanel.Debug(String(text));
    else
        console.log(text);
}

function entries() {
    return Array.prototype.slice.call(document.querySelectorAll('#grid > .user-container'));
}

function entry(id) {
    return document.getElementById(id);
}

function isVisible(e) {
    return e.style.display !== 'none' && e.style.display !== '';
}

function isMuc(e) {
    return e.classList.contains('muc');
}

function markSelected(e) {
    entries().forEach(function (other) {
        other.classList.remove('selected');
        other.classList.remove('last-selected');
    });
    if (e) {
        e.classList.add('selected');
        e.classList.add('last-selected');
    }
}

function createEntry(id, is_muc) {
    var e = document.createElement('div');
    e.id = id;
    e.className = 'user-container' + (is_muc ? ' muc' : '');
    e.style.display = 'none';
    var avatar = document.createElement('div');
    avatar.className = 'user';
    var corner = document.createElement('div');
    corner.className = 'corner';
    avatar.appendChild(corner);
    var box = document.createElement('div');
    box.className = 'side-panel';
    var name = document.createElement('div');
    name.className = 'username-right username-right-linux';
    var msg = document.createElement('div');
    msg.className = 'msg msg-linux';
    box.appendChild(name);
    box.appendChild(msg);
    var close = document.createElement('div');
    close.className = 'close';
    e.appendChild(avatar);
    e.appendChild(box);
    e.appendChild(close);
    if (is_muc)
        avatar.style.backgroundImage = 'url(../../images3/group_chat.png)';
    e.addEventListener('click', function () {
        markSelected(e);
        if (SidePanel)
            SidePanel.StartChat(e.id, isMuc(e));
    });
    close.addEventListener('click', function (event) {
        event.stopPropagation();
        if (SidePanel)
            SidePanel.CloseChat(e.id, isMuc(e));
    });
    document.getElementById('grid').appendChild(e);
    return e;
}

function updateUser(id, name, jabber_status, phone_status, image, msg, is_typing, is_muc, isPendingNotification) {
    var e = entry(id) || createEntry(id, is_muc == 1);
    var avatar = e.querySelector('.user');
    var corner = e.querySelector('.corner');
    var nameLine = e.querySelector('.username-right');
    var msgLine = e.querySelector('.msg');
    if (image)
        avatar.style.backgroundImage = 'url("' + encodeURI(image).replace(/"/g, '%22') + '")';
    if (name) {
        nameLine.textContent = name;
        avatar.setAttribute('data', name);
    }
    if (msg)
        msgLine.textContent = msg;
    avatar.setAttribute('data-status', phone_status);
    corner.setAttribute('data', jabber_status);
    corner.className = 'corner';
    if (phone_status == 2 || phone_status == 3)
        corner.classList.add('corner-busy-on-phone');
    else if (phone_status == 4)
        corner.classList.add('corner-dnd');
    else if (jabber_status == 1)
        corner.classList.add('corner-online');
    else if (jabber_status == 2)
        corner.classList.add('corner-away');
    else if (jabber_status == 3)
        corner.classList.add('corner-dnd');
    else if (jabber_status == 4)
        corner.classList.add('corner-busy');
    msgLine.classList.remove('typing');
    msgLine.classList.remove('unread');
    if (is_typing == 1)
        msgLine.classList.add('typing');
    else if (isPendingNotification === true || isPendingNotification == 1)
        msgLine.classList.add('unread');
}

function updateUsers(json) {
    JSON.parse(json).forEach(function (u) {
        updateUser(u.extension, u.name, u.jabberStatus, u.phoneStatus, u.path, u.msg, u.isTyping, 0, false);
    });
}

function updateMessage(id, msg) {
    var e = entry(id);
    if (e)
        e.querySelector('.msg').textContent = msg;
}

function hideAll() {
    entries().forEach(function (e) { e.style.display = 'none'; });
}

function hide(id) {
    var e = entry(id);
    if (e)
        e.style.display = 'none';
}

function show(id) {
    var e = entry(id);
    if (e)
        e.style.display = 'block';
}

function select(id) {
    var e = entry(id);
    markSelected(null);
    if (e) {
        e.style.display = 'block';
        markSelected(e);
    }
}

function unselect() {
    markSelected(null);
}

function visibleEntries() {
    return entries().filter(isVisible);
}

function openFirst() {
    var v = visibleEntries();
    if (v.length > 0 && SidePanel)
        SidePanel.StartChat(v[0].id, isMuc(v[0]));
}

function selectFirst() {
    var v = visibleEntries();
    if (v.length > 0) {
        markSelected(v[0]);
        if (SidePanel)
            SidePanel.Navigate(v[0].id, isMuc(v[0]));
    }
}

function hasVisibleUsers() {
    return visibleEntries().length > 0;
}

function clear() {
    entries().forEach(function (e) { e.parentNode.removeChild(e); });
}

function entryStatus(e, selector, attribute) {
    return parseInt(e.querySelector(selector).getAttribute(attribute), 10) || 0;
}

function sortUsers() {
    var list = entries();
    list.sort(function (a, b) {
        var ja = entryStatus(a, '.corner', 'data'), jb = entryStatus(b, '.corner', 'data');
        if (ja > 0 && jb === 0)
            return -1;
        if (jb > 0 && ja === 0)
            return 1;
        if (ja === 0 && jb === 0) {
            var pa = entryStatus(a, '.user', 'data-status'), pb = entryStatus(b, '.user', 'data-status');
            if (pa > 0 && pb === 0)
                return -1;
            if (pb > 0 && pa === 0)
                return 1;
        }
        var na = a.querySelector('.username-right').textContent, nb = b.querySelector('.username-right').textContent;
        return na < nb ? -1 : (na > nb ? 1 : 0);
    });
    var grid = document.getElementById('grid');
    list.forEach(function (e) { grid.appendChild(e); });
}

document.addEventListener('keydown', function (event) {
    var v = visibleEntries();
    var last = document.querySelector('.user-container.last-selected');
    event.preventDefault();
    if (!last) {
        if (v.length > 0) {
            markSelected(v[0]);
            if (SidePanel)
                SidePanel.Navigate(v[0].id, isMuc(v[0]));
        }
        return;
    }
    var i = v.indexOf(last);
    var key = event.key;
    if (key === 'Enter') {
        if (SidePanel)
            SidePanel.StartChat(last.id, isMuc(last));
        return;
    }
    var next = null;
    if (key === 'ArrowLeft' || key === 'ArrowUp')
        next = i > 0 ? v[i - 1] : last;
    else if (key === 'ArrowRight' || key === 'ArrowDown')
        next = i >= 0 && i < v.length - 1 ? v[i + 1] : last;
    if (next) {
        markSelected(next);
        if (SidePanel)
            SidePanel.Navigate(next.id, isMuc(next));
    }
});

document.addEventListener('DOMContentLoaded', function () {
    if (typeof qt !== 'undefined' && qt.webChannelTransport) {
        new QWebChannel(qt.webChannelTransport, function (channel) {
            SidePanel = channel.objects.SidePanel;
        });
    }
});

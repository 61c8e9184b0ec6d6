// The viewer page: opens or takes a dropped PSD/PSB, shows the layer tree with thumbnails and the
// composite, redraws the composite when a layer or group is switched on or off, and exports the
// composite or the selected layer as PNG. Every decode runs in worker.js, so the page stays responsive
// whatever the document's size.
const $ = (id) => document.getElementById(id);
const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });

let doc = null; // the document's description, from the worker
let visibility = []; // per layer: shown or not, as the user set it (the file's flags at first)
let selected = null;
let serial = 0; // composites asked for; the page shows the answer to the latest
let fileName = 'document';

function setState(state) {
    document.body.dataset.state = state;
}

function status(text, done, total) {
    $('status').textContent = text;
    const bar = $('progress');
    bar.hidden = text === '';
    if (total) {
        bar.max = total;
        bar.value = done;
    } else {
        bar.removeAttribute('value');
    }
}

// hide and show lists that draw every layer as the checkboxes say.
function visibilityLists() {
    const hide = [];
    const show = [];
    visibility.forEach((on, index) => (on ? show : hide).push(index));
    return { hide, show };
}

function requestComposite() {
    serial += 1;
    setState('compositing');
    worker.postMessage({ type: 'composite', serial, ...visibilityLists() });
}

// A layer is drawn when it and every group above it are on.
function drawn(index) {
    for (let i = index; i !== null; i = doc.layers[i].parent) if (!visibility[i]) return false;
    return true;
}

function refreshTree() {
    for (const item of $('layers').children) {
        const index = Number(item.dataset.index);
        item.classList.toggle('hidden-by-group', visibility[index] && !drawn(index));
        item.classList.toggle('selected', index === selected);
    }
    $('export-layer').disabled = selected === null || doc.layers[selected].kind === 'group';
}

function layerItem(layer) {
    const item = document.createElement('li');
    item.dataset.index = layer.index;
    item.className = layer.kind === 'group' ? 'group' : 'layer';
    item.style.paddingLeft = `${8 + layer.depth * 16}px`;
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = layer.visible;
    box.title = 'Visible';
    box.setAttribute('aria-label', `Show ${layer.name}`);
    box.addEventListener('click', (event) => event.stopPropagation());
    box.addEventListener('change', () => {
        visibility[layer.index] = box.checked;
        refreshTree();
        requestComposite();
    });
    const thumb = document.createElement('canvas');
    thumb.width = 80;
    thumb.height = 60;
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = layer.kind === 'group' ? `▾ ${layer.name}` : layer.name;
    name.title = `${layer.name} (${layer.kind}, ${layer.blendMode.trim()}, opacity ${Math.round((layer.opacity / 255) * 100)}%)`;
    item.append(box, thumb, name);
    item.addEventListener('click', () => {
        selected = layer.index;
        refreshTree();
    });
    return item;
}

function showTree() {
    const list = $('layers');
    list.replaceChildren();
    // Top-most first, as a layers panel shows them: each group followed by its layers.
    const add = (indexes) => {
        for (const index of [...indexes].reverse()) {
            const layer = doc.layers[index];
            list.append(layerItem(layer));
            if (layer.kind === 'group') add(layer.children);
        }
    };
    add(doc.children);
    refreshTree();
}

function paint(canvas, image) {
    const context = canvas.getContext('2d');
    if (canvas.width !== image.width || canvas.height !== image.height) {
        canvas.width = image.width;
        canvas.height = image.height;
    }
    context.putImageData(new ImageData(image.data, image.width, image.height), 0, 0);
}

// The composite as large as the stage allows (small documents up to 4 times), pixels kept square.
function fit() {
    const canvas = $('composite');
    const stage = $('stage');
    if (!canvas.width || !canvas.height) return;
    const scale = Math.min((stage.clientWidth - 32) / canvas.width, (stage.clientHeight - 32) / canvas.height, 4);
    canvas.style.width = `${Math.floor(canvas.width * scale)}px`;
    canvas.style.height = `${Math.floor(canvas.height * scale)}px`;
}

function download(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

worker.onmessage = ({ data: message }) => {
    switch (message.type) {
        case 'progress':
            status(message.text, message.done, message.total);
            break;
        case 'opened':
            doc = message.document;
            visibility = doc.layers.map((layer) => layer.visible);
            selected = null;
            showTree();
            $('export-composite').disabled = false;
            break;
        case 'composite':
            if (message.serial !== serial) break; // an older answer
            paint($('composite'), message.image);
            fit();
            if (document.body.dataset.thumbnails === 'done') status('');
            $('report').textContent = message.report;
            setState('ready');
            break;
        case 'thumbnail': {
            const item = $('layers').querySelector(`li[data-index="${message.index}"] canvas`);
            if (item) {
                const canvas = new OffscreenCanvas(message.image.width, message.image.height);
                paint(canvas, message.image);
                const context = item.getContext('2d');
                context.clearRect(0, 0, item.width, item.height);
                context.drawImage(canvas, (item.width - canvas.width) / 2, (item.height - canvas.height) / 2);
            }
            break;
        }
        case 'idle':
            status('');
            document.body.dataset.thumbnails = 'done';
            break;
        case 'png': {
            const name = message.what === 'composite' ? fileName : `${fileName}-layer-${message.index}`;
            download(message.blob, `${name}.png`);
            break;
        }
        case 'error':
            status(message.code ? `${message.message} (code ${message.code})` : message.message);
            setState('failed');
            break;
    }
};

async function openFile(file) {
    fileName = file.name.replace(/\.ps[db]$/i, '') || 'document';
    setState('opening');
    delete document.body.dataset.thumbnails;
    serial = 0;
    status(`Reading ${file.name}…`);
    // Reading a large file takes a moment; its progress shows on the bar.
    const buffer = await new Promise((resolve, reject) => {
        const reader = new FileReader();
        reader.onprogress = (event) => event.lengthComputable && status(`Reading ${file.name}…`, event.loaded, event.total);
        reader.onload = () => resolve(reader.result);
        reader.onerror = () => reject(reader.error);
        reader.readAsArrayBuffer(file);
    });
    worker.postMessage({ type: 'open', buffer }, [buffer]);
}

window.addEventListener('resize', fit);
$('file').addEventListener('change', (event) => event.target.files[0] && openFile(event.target.files[0]));
$('export-composite').addEventListener('click', () => worker.postMessage({ type: 'export', what: 'composite', ...visibilityLists() }));
$('export-layer').addEventListener('click', () => worker.postMessage({ type: 'export', what: 'layer', index: selected }));
document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dropping');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dropping');
    const file = event.dataTransfer.files[0];
    if (file) openFile(file);
});

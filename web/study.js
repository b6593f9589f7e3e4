// SPDX-License-Identifier: MIT
// The page's study panel: the moment shown (the same JSON --dump writes,
// which the run hands over a few times a second while it plays and at
// every step and seek) as tables a screen reader reads: the tick, the
// mode, the speaker and the keys waiting; the 256 colours as a 16x16
// table; the registers and the program's own fields by name, those the
// tick changed marked; the pixel under the pointer; and a "Download state"
// link that saves the JSON of the tick shown.
//
// The page gives it the address's parameters (study=1 shows it from the
// start) and a way to the run's module (for web_study); shown or hidden,
// it keeps study=1 in the address.

const kHex = (v, digits = 2) => v.toString(16).toUpperCase().padStart(digits, '0');

function element(tag, props = {}, ...children) {
  const e = document.createElement(tag);
  Object.assign(e, props);
  e.append(...children);
  return e;
}

// A table with a caption and column headers; rows are filled by update.
function table(caption, headers) {
  const t = element('table', {}, element('caption', {textContent: caption}));
  const head = element('tr');
  for (const h of headers) head.append(element('th', {scope: 'col', textContent: h}));
  t.append(element('thead', {}, head), element('tbody'));
  return t;
}

// The rows of a table kept as they are while the names stay the same, only
// their values changed (the panel is redrawn four times a second).
function fillRows(t, rows) {
  const body = t.tBodies[0];
  const key = rows.map((r) => r[0] + '.' + r[1]).join(',');
  if (t.dataset.key !== key) {
    t.dataset.key = key;
    body.replaceChildren(...rows.map((r) => {
      const tr = element('tr');
      tr.append(element('th', {scope: 'row', textContent: r[0]}));
      for (let i = 1; i < r.length; ++i) tr.append(element('td'));
      return tr;
    }));
  }
  rows.forEach((r, i) => {
    const tr = body.rows[i];
    for (let k = 1; k < r.length - 1; ++k) {
      const text = String(r[k]);
      if (tr.cells[k].textContent !== text) tr.cells[k].textContent = text;
    }
    const changed = r[r.length - 1];
    tr.classList.toggle('changed', changed);
    tr.cells[tr.cells.length - 1].textContent = changed ? 'changed' : '';
  });
}

export class Study {
  constructor(params, moduleOf) {
    this.moduleOf = moduleOf;
    this.box = document.getElementById('study');
    this.button = document.getElementById('study-button');
    this.view = document.getElementById('view');
    this.shown = params.get('study') === '1';
    this.json = '';
    this.moment = null;
    this.name = '';
    this.pixels = null;
    this.url = '';
    this.pointer = null;  // the pixel under the pointer, [x, y]
    this.colour = -1;     // the colour under the pointer in the grid
    this.build();
    this.button.addEventListener('click', () => this.toggle());
    this.view.addEventListener('pointermove', (e) => this.point(e));
    this.view.addEventListener('pointerleave', () => {
      this.pointer = null;
      this.showPixel();
    });
    this.apply();
  }

  build() {
    this.heading = element('h2', {id: 'study-heading', textContent: 'Study'});
    this.summary = table('The moment', ['', 'Value']);
    this.summary.classList.add('study-summary');
    this.pixelLine = element('p', {className: 'study-line'});
    this.colourLine = element('p', {className: 'study-line'});
    this.grid = element('table', {className: 'study-palette'}, element('caption', {
                          textContent: 'Palette: the 256 DAC colours, red, green and blue 0 to 63'
                        }));
    const head = element('tr', {}, element('td'));
    for (let c = 0; c < 16; ++c)
      head.append(element('th', {scope: 'col', textContent: '+' + kHex(c, 1)}));
    const body = element('tbody');
    for (let r = 0; r < 16; ++r) {
      const tr = element('tr', {}, element('th', {scope: 'row', textContent: kHex(r * 16)}));
      for (let c = 0; c < 16; ++c) {
        const td = element('td', {}, element('span', {className: 'sr'}));
        td.dataset.index = r * 16 + c;
        tr.append(td);
      }
      body.append(tr);
    }
    this.grid.append(element('thead', {}, head), body);
    this.grid.addEventListener('pointerover', (e) => {
      const td = e.target.closest('td[data-index]');
      this.colour = td ? Number(td.dataset.index) : -1;
      this.showColour();
    });
    this.grid.addEventListener('pointerleave', () => {
      this.colour = -1;
      this.showColour();
    });
    this.registers = table('Registers', ['Register', 'Index', 'Value', 'This tick']);
    this.program = table('The program\'s state', ['Field', 'Value', 'This tick']);
    this.download = element('a', {id: 'study-download', textContent: 'Download state'});
    this.box.setAttribute('aria-labelledby', 'study-heading');
    this.box.append(
        this.heading, this.download, this.summary, this.pixelLine, this.colourLine, this.grid,
        this.registers, this.program);
  }

  toggle() {
    this.shown = !this.shown;
    this.apply();
    const module = this.moduleOf();
    if (module) module._web_study(this.shown ? 1 : 0);
    // The address says it too, the rest of it as it was.
    const parts = location.search.slice(1).split('&').filter(
        (p) => p && p !== 'study=1' && !p.startsWith('study='));
    if (this.shown) parts.push('study=1');
    history.replaceState(null, '', '?' + parts.join('&'));
  }

  apply() {
    this.box.hidden = !this.shown;
    document.body.classList.toggle('studying', this.shown);
    this.button.setAttribute('aria-pressed', String(this.shown));
    if (this.shown && !this.moment) {
      this.heading.textContent = 'Study';
      this.pixelLine.textContent = 'No moment yet: it comes with the next picture (a run that ' +
          'has ended shows none; choose the demo again).';
    }
  }

  // A new demo: nothing shown until its first moment.
  reset(name) {
    this.name = name;
    this.moment = null;
    this.pixels = null;
    this.json = '';
    this.download.removeAttribute('href');
    this.apply();
  }

  // The run's moment: the dump's JSON.
  update(json, name) {
    let m;
    try {
      m = JSON.parse(json);
    } catch (e) {
      return;
    }
    this.json = json;
    this.moment = m;
    this.name = name;
    this.pixels = null;
    if (this.url) URL.revokeObjectURL(this.url);
    this.url = URL.createObjectURL(new Blob([json], {type: 'application/json'}));
    this.download.href = this.url;
    this.download.download = `${name}-tick-${m.tick}.json`;
    if (this.box.hidden) return;
    this.heading.textContent = `Study: ${name} at tick ${m.tick}`;
    const changed = m.changed;
    const summary = [
      ['Tick', m.tick, false],
      ['Mode', `${m.mode} (mode ${kHex(m.mode_number)}h)`, false],
      ['Speaker', m.speaker.on ? `on, ${m.speaker.hz} Hz` : 'off', false],
      ['Keys waiting', m.keys.length ? m.keys.join(' ') : 'none', m.keys.length > 0],
      [
        'Since the tick before',
        changed ? `${changed.pixels ?? changed.cells} ${
                      changed.pixels !== undefined ? 'pixels' : 'cells'}, ` +
                `${changed.palette.length} colours, ${changed.registers.length} registers, ` +
                `${changed.program.length} fields changed` :
                  'not seen',
        false
      ],
    ];
    fillRows(this.summary, summary);
    const changedColours = new Set(changed ? changed.palette : []);
    const cells = this.grid.querySelectorAll('td[data-index]');
    for (const td of cells) {
      const i = Number(td.dataset.index);
      const [r, g, b] = m.palette[i];
      const css = `rgb(${(r << 2) | (r >> 4)}, ${(g << 2) | (g >> 4)}, ${(b << 2) | (b >> 4)})`;
      if (td.style.backgroundColor !== css) td.style.backgroundColor = css;
      const mark = changedColours.has(i);
      td.classList.toggle('changed', mark);
      const text = `${i}: ${r}, ${g}, ${b}${mark ? ', changed' : ''}`;
      if (td.firstChild.textContent !== text) td.firstChild.textContent = text;
    }
    const changedRegisters = new Set(changed ? changed.registers : []);
    const registers = [];
    for (const [group, values] of Object.entries(m.registers)) {
      let index = -1;
      for (const [name, value] of Object.entries(values)) {
        const indexed =
            name !== 'index' && (group === 'sequencer' || group === 'crtc' || group === 'graphics');
        registers.push([
          `${group}.${name}`, indexed ? kHex(index) + 'h' : '', `${kHex(value)}h (${value})`,
          changedRegisters.has(`${group}.${name}`)
        ]);
        ++index;
      }
    }
    fillRows(this.registers, registers);
    const changedFields = new Set(changed ? changed.program : []);
    fillRows(
        this.program,
        Object.entries(m.program).map(
            ([name, value]) => [name, String(value), changedFields.has(name)]));
    this.showPixel();
    this.showColour();
  }

  // The pixel under the pointer on the picture.
  point(e) {
    const box = this.view.getBoundingClientRect();
    if (!box.width || !box.height) return;
    this.pointer = [
      Math.floor(((e.clientX - box.left) / box.width) * 320),
      Math.floor(((e.clientY - box.top) / box.height) * 200)
    ];
    this.showPixel();
  }

  showPixel() {
    const m = this.moment;
    if (!m || this.box.hidden) return;
    let text;
    if (!m.pixels) {
      text = 'Text mode: the screen is in the dump\'s text field.';
    } else if (!this.pointer) {
      text = 'Pixel: point at the picture.';
    } else {
      if (!this.pixels) this.pixels = Uint8Array.from(atob(m.pixels), (c) => c.charCodeAt(0));
      const [x, y] = this.pointer;
      const clampedX = Math.min(319, Math.max(0, x)), clampedY = Math.min(199, Math.max(0, y));
      const index = this.pixels[clampedY * 320 + clampedX];
      text = `Pixel (${clampedX}, ${clampedY}): index ${index} = [${m.palette[index].join(', ')}]`;
    }
    if (this.pixelLine.textContent !== text) this.pixelLine.textContent = text;
  }

  // The colour under the pointer in the grid, else the last the tick changed.
  showColour() {
    const m = this.moment;
    if (!m || this.box.hidden) return;
    const changed = m.changed ? m.changed.palette : [];
    const hover = this.colour >= 0;
    const i = hover ? this.colour : changed.length ? changed[changed.length - 1] : -1;
    for (const td of this.grid.querySelectorAll('td.focus')) td.classList.remove('focus');
    if (i < 0) {
      this.colourLine.textContent = 'Colour: point at the palette.';
      return;
    }
    this.grid.querySelector(`td[data-index="${i}"]`).classList.add('focus');
    this.colourLine.textContent = `Colour ${i} = [${m.palette[i].join(', ')}]` +
        (hover ? '' : ' (the last this tick changed)');
  }
}

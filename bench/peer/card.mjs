// The cold-render benchmark's peer: the medium control widget's card (120 BPM, 4/4, stopped) drawn
// the way a web stack draws such a card, satori laying it out to SVG and resvg rasterising it, at
// scale 3 to a PNG. One process per picture, as `metronome-widgets render` is.
//
//   node bench/peer/card.mjs OUT.png
//
// The fonts are the Inter files Debian's fonts-inter installs, the artwork is the project's own
// (the dots, the step symbols, the mark), and the geometry is the one our layout gives the card.
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import satori from 'satori';
import { Resvg } from '@resvg/resvg-js';

const out = process.argv[2];
if (!out) {
  console.error('usage: node card.mjs OUT.png');
  process.exit(2);
}

const fontDir = '/usr/share/fonts/opentype/inter';
const resources = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'resources');
const fonts = [
  { name: 'Inter', data: readFileSync(join(fontDir, 'Inter-Regular.otf')), weight: 400, style: 'normal' },
  { name: 'Inter', data: readFileSync(join(fontDir, 'Inter-SemiBold.otf')), weight: 600, style: 'normal' },
];

// The palette's light values, as the widget draws them.
const backgroundPrimary = 'rgb(28, 28, 31)';
const backgroundSecondary = 'rgb(44, 44, 49)';
const labelPrimary = 'rgb(247, 247, 248)';
const labelSecondary = 'rgb(166, 166, 174)';
const accentGray0 = 'rgb(244, 244, 245)';
const accentGray10 = 'rgb(17, 17, 19)';
const separatorBorder = 'rgb(69, 69, 76)';

// An artwork file as a data URL, its black drawn in the colour the widget tints it with.
function art(path, tint) {
  let svg = readFileSync(join(resources, path), 'utf8');
  if (tint) svg = svg.replaceAll('#000000', tint);
  return `data:image/svg+xml;base64,${Buffer.from(svg).toString('base64')}`;
}

const h = (type, style, children = []) => ({ type, props: { style, children } });
const img = (src, width, height, style = {}) => ({ type: 'img', props: { src, width, height, style } });
const text = (content, size, weight, color, extra = {}) =>
  h('div', { display: 'flex', fontSize: size, fontWeight: weight, color, ...extra }, content);

const stepButton = (symbol) =>
  h(
    'div',
    {
      display: 'flex',
      width: 38,
      height: 58,
      borderRadius: 19,
      backgroundColor: backgroundSecondary,
      alignItems: 'center',
      justifyContent: 'center',
    },
    [img(art(`Symbols/${symbol}.svg`, labelPrimary), 17, 17)],
  );

const markSize = 30.991;
const card = h(
  'div',
  {
    display: 'flex',
    flexDirection: 'column',
    position: 'relative',
    width: 338,
    height: 158,
    // Satori's boxes are sized without their padding: the content's box is the widget less it.
    padding: '15px 18px',
    boxSizing: 'border-box',
    borderRadius: 22,
    overflow: 'hidden',
    backgroundColor: backgroundPrimary,
    fontFamily: 'Inter',
  },
  [
    img(art('Assets.xcassets/WidgetDotsMedium.imageset/WidgetDotsMedium.svg'), 338, 158, {
      position: 'absolute',
      left: 0,
      top: 0,
    }),
    h('div', { display: 'flex', flexDirection: 'row', alignItems: 'center', height: 50 }, [
      // As wide as its tabular digits make it in our layout.
      text('120', 56, 400, labelPrimary, { letterSpacing: 0.4, lineHeight: '67px', width: 109.62, marginRight: 12 }),
      h('div', { display: 'flex', flexDirection: 'column', paddingTop: 2 }, [
        text('Time Signature', 17, 400, labelSecondary, { lineHeight: '22px' }),
        text('4/4', 22, 400, labelPrimary, { lineHeight: '26px' }),
      ]),
    ]),
    h('div', { display: 'flex', flexDirection: 'row', alignItems: 'center', height: 58, marginTop: 20 }, [
      stepButton('minus'),
      h('div', { display: 'flex', width: 4 }),
      stepButton('plus'),
      h(
        'div',
        {
          display: 'flex',
          flexGrow: 1,
          height: 58,
          marginLeft: 8,
          borderRadius: 29,
          backgroundColor: accentGray0,
          alignItems: 'center',
          justifyContent: 'center',
        },
        [text('Start Practice', 17, 600, accentGray10, { lineHeight: '22px' })],
      ),
    ]),
    h(
      'div',
      {
        display: 'flex',
        position: 'absolute',
        left: 289.576,
        top: 15.504,
        width: markSize,
        height: markSize,
        borderRadius: markSize * 0.3334375,
        border: `1px solid ${separatorBorder}`,
        backgroundColor: backgroundSecondary,
        alignItems: 'center',
        justifyContent: 'center',
      },
      [img(art('Assets.xcassets/LiveActivityMark.imageset/LiveActivityMark.svg', accentGray0), 17.355, 11.157)],
    ),
  ],
);

const svg = await satori(card, { width: 338, height: 158, fonts });
// The text is outlines already: resvg needs no fonts of its own.
const png = new Resvg(svg, { fitTo: { mode: 'width', value: 338 * 3 }, font: { loadSystemFonts: false } })
  .render()
  .asPng();
writeFileSync(out, png);

import './../.generated/fonts.css';
import './styles.css';
import { createRoot } from 'react-dom/client';
import { App } from './App.jsx';

// No context menu anywhere on the page, also where the host's own menu is not switched off.
window.addEventListener('contextmenu', (e) => e.preventDefault());

createRoot(document.getElementById('root')).render(<App />);

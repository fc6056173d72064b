export const greeting = "hello from the fixture script";
document.getElementById("root").textContent = greeting;
